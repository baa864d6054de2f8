#!/usr/bin/env bash
# The stand-in client library exports the published entry points and its controls and nothing
# else; the variant lacks exactly the entry point its version script hides.
set -euo pipefail
whole=$1
lacking=$2
expected="OCIArrayDescriptorAlloc OCIArrayDescriptorFree OCIAttrGet OCIAttrSet OCIBindArrayOfStruct OCIBindByPos
OCIBreak OCIDateTimeConstruct OCIDateTimeGetDate OCIDateTimeGetTime OCIDefineByPos OCIDescribeAny
OCIDescriptorAlloc OCIDescriptorFree OCIEnvNlsCreate OCIErrorGet OCIHandleAlloc OCIHandleFree
OCIIntervalGetDaySecond OCIIntervalGetYearMonth OCILogoff OCILogon OCIParamGet OCIServerAttach OCIServerDetach
OCISessionBegin OCISessionEnd OCIStmtExecute OCIStmtFetch OCIStmtFetch2 OCIStmtPrepare"
symbols() { nm -D --defined-only "$1" | awk '{print $3}' | sed 's/@.*//' | sort -u; }
want=$(echo $expected | tr ' ' '\n' | sort)
[ "$(echo "$want" | wc -l)" -eq 31 ] || { echo "the list is not 31 entry points"; exit 1; }
got=$(symbols "$whole" | grep -v '^FakeOCI_')
if [ "$got" != "$want" ]; then
    echo "exports of $whole differ:"; diff <(echo "$want") <(echo "$got") || true; exit 1
fi
symbols "$whole" | grep -q '^FakeOCI_Reset$' || { echo "no controls exported"; exit 1; }
got=$(symbols "$lacking" | grep -v '^FakeOCI_')
want_lacking=$(echo "$want" | grep -v '^OCIBindArrayOfStruct$')
if [ "$got" != "$want_lacking" ]; then
    echo "exports of $lacking differ:"; diff <(echo "$want_lacking") <(echo "$got") || true; exit 1
fi
echo "exports as expected"
