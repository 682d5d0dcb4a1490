#pragma once
// Recording stand-ins for the port, the view and the disk. The port and the
// view write into one shared trace, so tests see the order of everything.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "sender/errors.h"
#include "sender/interfaces.h"
#include "tests/common/test_data.h"


inline std::string Hex(const std::uint8_t* data, std::size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0)
            out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

struct Trace {
    std::vector<std::string> events;
};

class RecordingPort : public ISerialPort {
public:
    explicit RecordingPort(Trace& trace) : trace_(trace) {}

    void Open() override
    {
        if (failOpen)
            throw *failOpen;
        if (!open)
            trace_.events.push_back("open");
        open = true;
    }
    std::size_t Write(const std::uint8_t* buffer, std::size_t count) override
    {
        if (failWrite)
            throw *failWrite;
        writes.emplace_back(buffer, buffer + count);
        trace_.events.push_back("write " + Hex(buffer, count));
        return count;
    }
    std::size_t ReadStr(std::string& str, std::size_t count) override
    {
        str = input.substr(0, count);
        input.erase(0, str.size());
        return str.size();
    }
    std::size_t ClearInput() override
    {
        const std::size_t dropped = input.size();
        input.clear();
        ++inputCleared;
        return dropped;
    }
    void Close() override
    {
        if (open)
            trace_.events.push_back("close");
        open = false;
    }

    Bytes AllWritten() const
    {
        Bytes all;
        for (const Bytes& w : writes)
            all.insert(all.end(), w.begin(), w.end());
        return all;
    }

    bool open = false;
    std::string input;  // bytes the device has sent, waiting to be read
    int inputCleared = 0;  // how often the waiting input was thrown away
    std::vector<Bytes> writes;
    std::optional<TransferError> failOpen, failWrite;

private:
    Trace& trace_;
};

class RecordingView : public ITransferView {
public:
    explicit RecordingView(Trace& trace) : trace_(trace) {}
    void AppendLog(std::string_view line) override
    {
        log.emplace_back(line);
        trace_.events.push_back("log " + std::string(line));
    }
    void SetCaption(std::string_view text) override
    {
        caption = text;
        trace_.events.push_back("caption " + caption);
    }
    void Repaint() override { ++repaints; }

    std::vector<std::string> log;
    std::string caption = "Sender";
    int repaints = 0;

private:
    Trace& trace_;
};

// Files in memory. Their contents may change under an open file, a read may
// be made to fail, a file can be made to claim more bytes than it has, and
// one can be removed or replaced while open (the open one lives on).
class MemoryFiles : public ISourceFileOpener {
public:
    struct Entry {
        Bytes data;
        std::uint64_t extraSize = 0;  // claimed beyond data
        bool failReads = false;
        bool held = false;
        bool changed = false;  // another program wrote into it while held
    };

    std::unique_ptr<ISourceFile> Open(const std::string& path) override
    {
        auto it = files.find(path);
        if (it == files.end())
            throw TransferError(ErrorKind::FileOpen, "Cannot open file \"" + path + "\". No such file or directory");
        if (it->second->held)
            throw TransferError(ErrorKind::FileOpen, "Cannot open file \"" + path + "\". Held");
        return std::make_unique<File>(path, it->second, *this);
    }

    Entry& Add(const std::string& path, Bytes data)
    {
        auto& entry = files[path];
        entry = std::make_shared<Entry>();
        entry->data = std::move(data);
        return *entry;
    }

    std::map<std::string, std::shared_ptr<Entry>> files;

private:
    class File : public ISourceFile {
    public:
        File(std::string path, std::shared_ptr<Entry> entry, const MemoryFiles& disk)
            : path_(std::move(path)), entry_(std::move(entry)), disk_(disk)
        {
            entry_->held = true;
        }
        ~File() override { entry_->held = false; }
        const std::string& Path() const override { return path_; }
        std::uint64_t Size() override { return entry_->data.size() + entry_->extraSize; }
        std::size_t ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t n) override
        {
            if (entry_->failReads)
                throw TransferError(ErrorKind::FileRead, "Cannot read file \"" + path_ + "\". Input/output error");
            std::size_t got = 0;
            while (got < n && offset + got < entry_->data.size()) {
                buffer[got] = entry_->data[offset + got];
                ++got;
            }
            return got;
        }
        bool IsNamedBy(const std::string& path) override
        {
            auto it = disk_.files.find(path);
            return it != disk_.files.end() && it->second == entry_;
        }
        bool ChangedSinceOpen() override { return entry_->changed; }

    private:
        std::string path_;
        std::shared_ptr<Entry> entry_;
        const MemoryFiles& disk_;
    };
};
