#pragma once

// What became of one file operation (copy, create a folder, move, write a
// report, list a folder): done, or why not, with the system's error number.
struct FileOutcome
{
    enum class Kind {
        Done,
        Taken,      // the target's name is held by something already; nothing was changed
        NotCreated, // the target could not be created or opened for writing
        NotWritten, // the target was opened but could not be written whole
        Failed,     // any other failure: source missing or unreadable, folder missing, ...
        Stopped,    // stopped on request part-way; nothing of it was left behind
    };

    Kind kind = Kind::Done;
    int systemError = 0; // errno of the failure; 0 when done

    bool ok() const { return kind == Kind::Done; }

    static FileOutcome done() { return {}; }
    static FileOutcome failed(int error, Kind kind = Kind::Failed) { return {kind, error}; }
};

inline bool operator==(const FileOutcome &a, const FileOutcome &b)
{
    return a.kind == b.kind && a.systemError == b.systemError;
}
