#pragma once
#include "platform/fileoutcome.h"

#include <QByteArray>

#include <vector>

// What became of one operation of the picture stock: what was attempted, on
// which path, the outcome and the system's error number. It carries no
// wording: the windows decide what to show for it.
struct StockOutcome
{
    enum class Operation {
        CreateTheme, // path: the theme folder to create
        RenameTheme, // path: the theme folder's new name
        WriteReport, // path: "MisCopy.txt" in the theme
    };
    enum class Result {
        Done,
        NameNotUsable, // would name a folder outside the base folder, or holds a NUL byte
        NameTaken,     // the name is held by something already; nothing was changed
        NotCreated,    // the target could not be created or opened for writing
        NotWritten,    // the target was opened but could not be written whole
        Failed,        // the file system refused otherwise (systemError tells why)
    };

    Operation operation = Operation::CreateTheme;
    QByteArray path;
    Result result = Result::Done;
    int systemError = 0; // errno of the failure; 0 when done
    // RenameTheme done: the pictures that kept their old names because they
    // could not be renumbered (the new name was taken, the file system
    // refused); each leaves a gap in the serials.
    std::vector<QByteArray> keptNames = {};

    bool ok() const { return result == Result::Done; }

    static StockOutcome done(Operation operation, QByteArray path) { return {operation, std::move(path)}; }
    // What a file operation on `path` became, as the outcome of `operation`.
    static StockOutcome of(Operation operation, QByteArray path, const FileOutcome &file)
    {
        Result result = Result::Failed;
        switch (file.kind) {
        case FileOutcome::Kind::Done: result = Result::Done; break;
        case FileOutcome::Kind::Taken: result = Result::NameTaken; break;
        case FileOutcome::Kind::NotCreated: result = Result::NotCreated; break;
        case FileOutcome::Kind::NotWritten: result = Result::NotWritten; break;
        case FileOutcome::Kind::Failed:
        case FileOutcome::Kind::Stopped: result = Result::Failed; break;
        }
        return {operation, std::move(path), result, file.systemError, {}};
    }
};

inline bool operator==(const StockOutcome &a, const StockOutcome &b)
{
    return a.operation == b.operation && a.path == b.path && a.result == b.result && a.systemError == b.systemError
        && a.keptNames == b.keptNames;
}
