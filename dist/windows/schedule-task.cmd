@echo off
rem Schedules the foldersweep job "night" every night at 02:30 under the
rem SYSTEM account. The job reads night.ini and writes night.log in the
rem directory it starts in; a task has no start-in directory of its own
rem when made with schtasks, so cmd changes to it first.
rem
rem --strict: settings that do not mean what they say stop the run before it
rem deletes anything, and a failed deletion fails it; the task's last result
rem is then 1 and the notices are in the Application event log (source
rem foldersweep). Drop it to run as a direct call does. To write the run's
rem figures for windows_exporter's textfile collector, add
rem --record="C:\Program Files\windows_exporter\textfile_inputs" (a folder
rem of the system's or Administrators', which no one else may write).
rem
rem Adjust the two paths, then run this file once from an elevated prompt.
rem Remove the task again with: schtasks /Delete /TN "foldersweep\night" /F

set JOBDIR=C:\ProgramData\foldersweep
set PROGRAM=C:\Program Files\foldersweep\bin\foldersweep.exe

if not exist "%JOBDIR%" mkdir "%JOBDIR%"
schtasks /Create /F /TN "foldersweep\night" /SC DAILY /ST 02:30 /RU SYSTEM /RL HIGHEST /TR "cmd.exe /c cd /d \"%JOBDIR%\" && \"%PROGRAM%\" --strict night.ini"
