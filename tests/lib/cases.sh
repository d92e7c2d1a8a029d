# The case frame the shell test scripts share: a case collects its failures
# and prints one ok / not ok line; `finish` prints the totals and gives the
# exit status. Source it, then: begin_case NAME; ...; fail TEXT; end_case.
PASSED=0
FAILED=0
CASE=
ERRS=

begin_case() { CASE=$1; ERRS=; }
fail() { ERRS+="$1"$'\n'; }
end_case() {
  if [ -z "$ERRS" ]; then
    echo "ok - $CASE"
    PASSED=$((PASSED + 1))
  else
    echo "not ok - $CASE"
    printf '%s' "$ERRS" | sed 's/^/    /'
    FAILED=$((FAILED + 1))
  fi
}
finish() {
  echo "$PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
}
