#pragma once

// The controls of the stand-in client library (libclntsh.so built from this folder): a small
// in-memory Oracle that each test scripts. Texts are UTF-8. Tests reach these functions with dlsym
// on the loaded library (tests/connectors/oracle/FakeOci.h); the connector never does.

extern "C" {

// One described column. nameMode 0 gives the name, 1 a byte count one above it (odd), 2 no name.
struct FakeOCI_Column
{
    const char *name;
    int rawType;
    int dataSize;
    int charSize;
    int precision;
    int scale;
    int nullable;
    int nameMode;
};

// What a scripted statement does besides returning its rows: an error at execute (executeOra); an
// error once the fetch reaches row failAtRow (fetchOra); an execute held until released or broken
// (hold); a rows-fetched count above the chunk asked for (overReport).
struct FakeOCI_QueryOptions
{
    int executeOra;
    int fetchOra;
    int failAtRow;
    int hold;
    int overReport;
};

typedef void (*FakeOCI_ResetFn)();
typedef void (*FakeOCI_AddServiceFn)(const char *connect);
typedef void (*FakeOCI_AddUserFn)(const char *user, const char *password);
typedef void (*FakeOCI_SetExternalUserFn)(int allowed);
typedef void (*FakeOCI_SetEnvCreateStatusFn)(int status);
// The next call of the named entry point returns status (and, for -1, records ora on its error handle).
typedef void (*FakeOCI_FailNextFn)(const char *function, int status, int ora);
typedef void (*FakeOCI_AddQueryFn)(const char *sql, const FakeOCI_Column *columns, int columnCount,
    const char *const *cells, int rowCount, const FakeOCI_QueryOptions *options);
typedef void (*FakeOCI_AddTableFn)(
    const char *name, int isView, const FakeOCI_Column *columns, int columnCount, int reportedCount);
typedef int (*FakeOCI_WaitHeldFn)(int milliseconds);
typedef void (*FakeOCI_ReleaseHeldFn)();
typedef void (*FakeOCI_SetBreakFailsFn)(int fails);
typedef int (*FakeOCI_CallCountFn)(const char *function);
typedef unsigned (*FakeOCI_LastValueFn)(const char *what);
typedef int (*FakeOCI_LiveHandlesFn)();
typedef void (*FakeOCI_SetErrorFn)(void *errorHandle, int ora, const char *text, int terminate);
// How many statements were executed since the reset, and the text of one (UTF-8; its length).
typedef int (*FakeOCI_ExecutedCountFn)();
typedef int (*FakeOCI_ExecutedFn)(int index, char *out, int outSize);
typedef int (*FakeOCI_BatchCountFn)();
typedef int (*FakeOCI_BatchRowsFn)(int batch);
typedef int (*FakeOCI_BatchValueFn)(int batch, int row, int column, char *out, int outSize);
// Statements that begin with the prefix run as commands without rows (ora 0) or fail with the ORA
// number.
typedef void (*FakeOCI_AnswerPrefixFn)(const char *prefix, int ora);
// The next entry point called stops as if it had faulted: kind is the access (0 read, 1 write,
// 8 execute), address the one it touched. A guard reads the raised fault once, after the call.
typedef void (*FakeOCI_SimulateFaultFn)(int kind, void *address);
typedef int (*FakeOCI_TakeRaisedFaultFn)(int *kind, void **address);
}
