@echo off
rem Schedules the foldersweep job "night" every night at 02:30 under the
rem SYSTEM account. The job reads night.ini and writes night.log in the
rem directory it starts in; a task has no start-in directory of its own
rem when made with schtasks, so cmd changes to it first.
rem
rem Adjust the two paths, then run this file once from an elevated prompt.
rem Remove the task again with: schtasks /Delete /TN "foldersweep\night" /F

set JOBDIR=C:\ProgramData\foldersweep
set PROGRAM=C:\Program Files\foldersweep\bin\foldersweep.exe

if not exist "%JOBDIR%" mkdir "%JOBDIR%"
schtasks /Create /F /TN "foldersweep\night" /SC DAILY /ST 02:30 /RU SYSTEM /RL HIGHEST /TR "cmd.exe /c cd /d \"%JOBDIR%\" && \"%PROGRAM%\" night.ini"
