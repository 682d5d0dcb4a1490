#pragma once
// Where the device keeps the file it receives. A regular file (or a name not
// yet taken) is left as it was until a transfer completes: each transfer is
// written to a file of its own beside it, renamed over it once whole, and
// kept as NAME.partial when not. Anything else, such as /dev/null, is
// written straight. Every write goes to the system at once, so that a full
// disk shows at the block that meets it.
#include <QString>

#include <cstddef>
#include <cstdint>

class OutputFile {
public:
    explicit OutputFile(const QString& path);
    ~OutputFile();  // removes the file of a transfer begun and not finished
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const QString& Path() const { return path_; }
    QString PartialPath() const { return target_ + ".partial"; }
    // Makes ready for a new transfer; false when it cannot, with Error().
    bool Begin();
    // false when not all of data reached the file.
    bool Write(const std::uint8_t* data, std::size_t n);
    // Ends the transfer: a complete one takes the name, an incomplete one
    // that has begun is kept as partial, one that never began is removed.
    bool Finish(bool complete, bool begun);
    // What the file of this transfer holds.
    std::uint64_t Written() const { return written_; }
    const QString& Error() const { return error_; }

private:
    bool Failed(const QString& what);

    QString path_;
    QString target_;  // path_, or where it links to
    bool direct_ = false;
    int fd_ = -1;
    QString temp_;
    std::uint64_t written_ = 0;
    QString error_;
};
