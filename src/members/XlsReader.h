#pragma once

#include "XlsCellStream.h"

#include <QString>

#include <functional>

// Reads one sheet of an .xls workbook through the reading program
// CorvaneXlsReader, a child process under memory, CPU-time and wall-clock
// limits: the library that parses .xls files never runs inside this program
// on a file from outside. A crash of the child, a limit it reaches, output
// beyond its size or not a well-formed cell stream end the read as "not a
// workbook"; this process is never harmed.
class XlsReader
{
public:
    struct Limits
    {
        QString program;                      // empty: CorvaneXlsReader beside the running program
        qint64 memoryBytes = 1024LL << 20;    // the child's address space
        int cpuSeconds = 30;                  // the child's processor time
        int wallClockMs = 120 * 1000;         // from start to the end of its output
        qint64 outputBytes = 64LL << 20;      // the stream it may print
    };
    // The limits of every read from now on (tests lower them or name another program).
    static Limits &limits();

    enum class Result {
        Read,
        Stopped,         // goOn said stop; the child was killed
        NotAWorkbook,    // also: the child crashed, hit a limit or printed garbage
        NoSuchSheet,
        Unreadable,      // a workbook whose sheet could not be read
        TooLarge,        // the sheet does not fit the output size
        ReaderMissing,   // the reading program cannot be started
    };

    // The sheet sheetName of the .xls file at path into sheet: the cells of its
    // first columns columns, its formulas and merged ranges. goOn is asked
    // several times a second while the child works; false stops the read.
    static Result read(const QString &path, const QString &sheetName, int columns,
                       const std::function<bool()> &goOn, XlsCellStream::Sheet *sheet);

    // Where the reading program is looked for when limits() names none.
    static QString defaultProgram();
};
