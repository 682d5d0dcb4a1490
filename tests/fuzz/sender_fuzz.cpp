// Drives the sender's core (TransferCore) through fuzz-chosen files, reply
// batches and faults of the disk and the port, and checks after every step
// that nothing went to the device that should not have. The harness plays the
// port and the view itself, carrying out each step as TFileSender does. Any
// broken rule aborts with what it saw.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sender/transfer_core.h"
#include "tests/core/fakes.h"

namespace {

[[noreturn]] void Broken(const char* rule, const std::string& detail)
{
    std::fprintf(stderr, "\nBROKEN: %s\n%s\n", rule, detail.c_str());
    std::abort();
}
#define REQUIRE(cond, detail)          \
    do {                               \
        if (!(cond))                   \
            Broken(#cond, (detail));   \
    } while (0)

// SENDER_FUZZ_TRACE=1 prints every call, to follow a crash input step by step.
bool Verbose()
{
    static const bool verbose = std::getenv("SENDER_FUZZ_TRACE") != nullptr;
    return verbose;
}

std::string Show(const Bytes& bytes) { return Hex(bytes.data(), bytes.size()); }

const std::string Paths[] = {"a.bin", "b.bin", "c.bin"};
constexpr std::size_t MaxContent = 4096;

// What one call of the sender must do.
struct Expected {
    std::vector<Bytes> writes;
    std::vector<std::string> log;
    std::optional<std::string> caption;  // unchanged when empty
    std::optional<ErrorKind> error;
};

class Harness {
public:
    explicit Harness(FuzzedDataProvider& in) : in_(in) {}

    void Run()
    {
        for (const std::string& path : Paths)
            files_.Add(path, NewContent());
        for (int steps = 0; steps < 2000 && in_.remaining_bytes() > 0; ++steps)
            Step();
        Close();
    }

private:
    using Entry = MemoryFiles::Entry;

    // The sender as it should be, worked out from the fuzzer's own files.
    struct Model {
        std::shared_ptr<Entry> file;  // the file the transfer holds
        std::string path;
        std::int32_t sent = 0;
        // The size the header announced; none while the file held has not
        // been announced (its start failed at the port).
        std::optional<std::uint64_t> announced;
        bool owed = false;  // a block's write failed: the next N or R sends it again
        std::uint8_t blockNo = 0;
        Block buffer{};
        // The new blocks' payloads since the start, and the smallest size the
        // file has had since: below it the payloads must be the file itself.
        Bytes image;
        std::size_t stable = 0;
        std::optional<std::uint8_t> lastSeq;  // of the last new block
    };

    void Step()
    {
        const int op = in_.ConsumeIntegralInRange(0, 19);
        const std::string& path = Paths[in_.ConsumeIntegralInRange<std::size_t>(0, 2)];
        switch (op) {
        case 0:
        case 1: Start(path); break;
        case 2: ToggleFailWrite(); break;
        case 3: DiskFault(path); break;
        case 4: Resize(path); break;
        case 5: Link(path); break;
        case 6: Rebuild(path); break;
        case 7: Remove(path); break;
        case 8: Close(); break;
        case 9: PortLost(); break;
        case 10: ToggleHeldByOther(path); break;
        case 11: RunN(in_.ConsumeIntegralInRange(1, 64)); break;
        default: Reply(); break;
        }
        CheckState();
    }

    // --- Content ----------------------------------------------------------

    std::size_t NewSize()
    {
        switch (in_.ConsumeIntegralInRange(0, 4)) {
        case 0: return 0;
        case 1: return BlockPayload;
        case 2: return BlockPayload * in_.ConsumeIntegralInRange<std::size_t>(1, MaxContent / BlockPayload);
        case 3: {
            const std::size_t blocks = in_.ConsumeIntegralInRange<std::size_t>(0, 8);
            return BlockPayload * blocks + in_.ConsumeIntegralInRange<std::size_t>(1, BlockPayload - 1);
        }
        default: return in_.ConsumeIntegralInRange<std::size_t>(0, MaxContent);
        }
    }

    // Distinct bytes from a seed, or all zero (which looks like fill).
    Bytes Content(std::size_t size)
    {
        std::uint32_t x = in_.ConsumeIntegral<std::uint32_t>();
        Bytes data(size);
        if (x % 8 == 0)
            return data;
        for (std::uint8_t& b : data) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(x >> 24);
        }
        return data;
    }
    Bytes NewContent() { return Content(NewSize()); }

    Entry* OnDisk(const std::string& path)
    {
        auto it = files_.files.find(path);
        return it == files_.files.end() ? nullptr : it->second.get();
    }

    // --- The fuzzer's own moves: disk, port and other programs -----------

    void ToggleFailWrite()
    {
        port_.failWrite = !port_.failWrite;
    }

    // A failing disk, or a file claiming more than it holds (a file shrinking
    // between asking its size and reading it), or far more than can be sent.
    void DiskFault(const std::string& path)
    {
        Entry* entry = OnDisk(path);
        if (!entry)
            return;
        switch (in_.ConsumeIntegralInRange(0, 3)) {
        case 0: entry->failReads = !entry->failReads; break;
        case 1: entry->extraSize = 0; break;
        case 2: entry->extraSize = in_.ConsumeIntegralInRange<std::uint64_t>(1, 40); break;
        default: entry->extraSize = MaxFileSize + 1 - entry->data.size(); break;
        }
    }

    // The file shrinks or grows under the transfer.
    void Resize(const std::string& path)
    {
        Entry* entry = OnDisk(path);
        if (!entry)
            return;
        const std::size_t size = entry->data.size();
        if (in_.ConsumeBool()) {
            entry->data.resize(in_.ConsumeIntegralInRange<std::size_t>(0, size));
            if (m_.file.get() == entry)
                m_.stable = std::min(m_.stable, entry->data.size());
        } else {
            const Bytes more = Content(in_.ConsumeIntegralInRange<std::size_t>(1, 3 * BlockPayload));
            entry->data.insert(entry->data.end(), more.begin(), more.end());
        }
    }

    // A build writes a new file in place of the old one; a held old one lives
    // on unchanged, as an unlinked file does.
    void Rebuild(const std::string& path) { files_.Add(path, NewContent()); }
    void Remove(const std::string& path) { files_.files.erase(path); }
    // Another name for a file (a hard or symbolic link): the same file.
    void Link(const std::string& path)
    {
        const std::string& other = Paths[in_.ConsumeIntegralInRange<std::size_t>(0, 2)];
        if (Entry* entry = OnDisk(other); entry && other != path)
            files_.files[path] = files_.files[other];
    }

    void ToggleHeldByOther(const std::string& path)
    {
        if (others_.erase(path))
            return;
        auto it = files_.files.find(path);
        if (it == files_.files.end() || it->second == m_.file || HeldByOther(it->second))
            return;  // missing, or held already (by the sender, or under another name)
        others_[path] = {it->second, files_.Open(path)};
    }
    bool HeldByOther(const std::shared_ptr<Entry>& entry) const
    {
        for (const auto& [path, held] : others_)
            if (held.first == entry)
                return true;
        return false;
    }

    // As after a failed change of port: closed, and maybe not to be opened.
    void PortLost()
    {
        port_.open = false;
        port_.input.clear();
        if (in_.ConsumeBool())
            port_.failOpen = true;
    }

    // --- The sender's three operations, each with what it must do --------

    void Start(const std::string& path)
    {
        Expected e;
        Model next = m_;
        auto it = files_.files.find(path);
        // The very file the transfer holds is let go first, so that it can be
        // opened again; from then on the old transfer is over.
        if (it != files_.files.end() && it->second == m_.file) {
            next.file.reset();
            next.image.clear();
        }
        if (it == files_.files.end() || HeldByOther(it->second)) {
            e.error = ErrorKind::FileOpen;  // the running transfer goes on as it was
        } else {
            const std::shared_ptr<Entry>& entry = it->second;
            const std::uint64_t size = entry->data.size() + entry->extraSize;
            e.log.push_back(std::to_string(size) + " Bytes");
            if (size > MaxFileSize) {
                e.error = ErrorKind::FileTooLarge;
            } else {
                next.file = entry;
                next.path = path;
                next.announced.reset();
                next.owed = false;
                next.image.clear();
                next.stable = 0;
                if (!port_.open && port_.failOpen) {
                    e.error = ErrorKind::PortOpen;  // BytesSent keeps its old value
                } else {
                    e.log.push_back("Connected!");
                    next.sent = 0;
                    next.announced = size;
                    next.stable = entry->data.size();
                    EncodeSizeHeader(next.buffer, size);
                    if (port_.failWrite) {
                        e.error = ErrorKind::PortWrite;
                    } else {
                        e.writes.emplace_back(next.buffer.begin(), next.buffer.begin() + SizeHeaderLength);
                        e.log.push_back(std::to_string(next.buffer[0]) + "  " + std::to_string(next.buffer[1]) +
                                        "  " + std::to_string(next.buffer[2]) + "  " +
                                        std::to_string(next.buffer[3]));
                    }
                }
            }
        }
        const std::vector<Bytes> written = Call("start " + path, e, [&] { Begin(path); });
        for (const Bytes& w : written)
            REQUIRE(w.size() == SizeHeaderLength, "a start writes the header only: " + Show(w));
        port_.failOpen = false;  // the user plugs the cable back in
        m_ = next;
    }

    void Reply()
    {
        std::string batch;
        const std::size_t length = in_.ConsumeIntegralInRange<std::size_t>(0, 6);
        for (std::size_t i = 0; i < length; ++i) {
            const auto kind = in_.ConsumeIntegral<std::uint8_t>();
            batch += kind < 96 ? 'N' : kind < 160 ? 'R' : static_cast<char>(in_.ConsumeIntegral<std::uint8_t>());
        }
        if (!port_.open)
            return;  // nobody listens: the bytes are lost on the line
        port_.input += batch;
        // The event may announce fewer bytes than wait, or more than are left.
        Deliver(in_.ConsumeIntegralInRange<std::size_t>(0, port_.input.size() + 1));
    }

    void RunN(int count)
    {
        for (int i = 0; i < count && port_.open; ++i) {
            port_.input += static_cast<char>(ReplyNext);
            Deliver(port_.input.size());
        }
    }

    void Deliver(std::size_t count)
    {
        const std::string read = port_.input.substr(0, count);
        Expected e;
        std::optional<Block> newBlock;  // the block an "N" must build
        std::size_t payload = 0;
        std::uint64_t size = 0;
        Model next = m_;
        const auto reply = read.empty() ? 0 : static_cast<std::uint8_t>(read.back());
        if (!read.empty() && reply == ReplyNext) {
            e.log.push_back("Received N");
            // With no file (its restart was refused), or one never announced,
            // nothing is sent, and nothing is completed either.
            size = m_.announced.value_or(0);
            if (m_.file && m_.announced && m_.owed) {
                // The block whose write failed is what the device still needs.
                if (port_.failWrite) {
                    e.error = ErrorKind::PortWrite;
                } else {
                    e.writes.emplace_back(m_.buffer.begin(), m_.buffer.end());
                    e.caption = std::to_string(m_.sent) + "/" + std::to_string(size);
                    next.owed = false;
                }
            } else if (m_.file && m_.announced && static_cast<std::uint64_t>(m_.sent) < size) {
                const auto sent = static_cast<std::size_t>(m_.sent);
                const std::size_t held = m_.file->data.size() > sent ? m_.file->data.size() - sent : 0;
                // Never past the announced size; never fewer than that asks for.
                payload = static_cast<std::size_t>(std::min<std::uint64_t>(BlockPayload, size - sent));
                if (m_.file->failReads || held < payload) {
                    e.error = ErrorKind::FileRead;  // never made-up data
                } else {
                    Block block{};
                    std::copy_n(m_.file->data.begin() + static_cast<std::ptrdiff_t>(sent), payload, block.begin());
                    BuildDataBlock(block, m_.blockNo);
                    newBlock = block;
                    next.buffer = block;
                    ++next.blockNo;
                    next.sent = static_cast<std::int32_t>(m_.sent + static_cast<std::int32_t>(payload));
                    next.owed = true;
                    if (port_.failWrite) {
                        e.error = ErrorKind::PortWrite;
                    } else {
                        e.writes.emplace_back(block.begin(), block.end());
                        e.caption = std::to_string(next.sent) + "/" + std::to_string(size);
                        next.owed = false;
                    }
                }
            } else if (m_.file && m_.announced) {
                e.log.push_back("Completed!");
            }
        } else if (!read.empty() && reply == ReplyRepeat) {
            if (port_.failWrite) {
                e.error = ErrorKind::PortWrite;
            } else {
                e.writes.emplace_back(m_.buffer.begin(), m_.buffer.end());
                e.log.push_back("R");
                if (m_.owed)  // what was sent has now gone out
                    e.caption = std::to_string(m_.sent) + "/" + std::to_string(m_.announced.value_or(0));
                next.owed = false;
            }
        }

        const Block bufferBefore = core_.BlockBuffer;
        const std::int32_t sentBefore = core_.BytesSent;
        const std::vector<Bytes> written =
            Call("reply " + Hex(reinterpret_cast<const std::uint8_t*>(read.data()), read.size()), e,
                 [&] {
                     port_.input.erase(0, read.size());
                     Carry(core_.OnReply(read));
                 });

        // The rules, checked on what the sender did itself.
        REQUIRE(written.size() <= 1, "one reply, one write at most");
        if (read.empty() || (reply != ReplyNext && reply != ReplyRepeat))
            REQUIRE(written.empty(), "a write no reply asked for: " + Show(written[0]));
        if (reply == ReplyRepeat && !written.empty())
            REQUIRE(written[0] == Bytes(bufferBefore.begin(), bufferBefore.end()),
                    "a repeat differs from the 16 bytes before it: " + Show(written[0]));
        if (newBlock) {
            // Whether or not the write went through, the block is what the
            // next repeat sends and what the device must be able to trust.
            const Block& built = core_.BlockBuffer;
            const Bytes line(built.begin(), built.end());
            if (!written.empty())
                REQUIRE(written[0] == line, "the block written is not the one kept for a repeat");
            REQUIRE(BlockChecksum(built.data()) == built[ChecksumOffset], "bad checksum: " + Show(line));
            const std::size_t n = static_cast<std::size_t>(core_.BytesSent - sentBefore);
            REQUIRE(n >= 1 && n <= BlockPayload, "a block carries 1 to 14 bytes, not " + std::to_string(n));
            REQUIRE(static_cast<std::size_t>(sentBefore) + n <= m_.file->data.size(),
                    "a block past the end of the file's bytes");
            for (std::size_t i = n; i < BlockPayload; ++i)
                REQUIRE(built[i] == 0, "fill byte " + std::to_string(i) + " not zero: " + Show(line));
            if (m_.lastSeq)
                REQUIRE(built[SequenceOffset] == static_cast<std::uint8_t>(*m_.lastSeq + 1),
                        "sequence " + std::to_string(built[SequenceOffset]) + " after " +
                            std::to_string(*m_.lastSeq));
            REQUIRE(static_cast<std::uint64_t>(core_.BytesSent) <= size,
                    "BytesSent " + std::to_string(core_.BytesSent) + " past the announced size " +
                        std::to_string(size));
            const auto from = m_.file->data.begin() + sentBefore;
            REQUIRE(std::equal(built.begin(), built.begin() + static_cast<std::ptrdiff_t>(n), from),
                    "payload is not the file's bytes at " + std::to_string(sentBefore) + ": " + Show(line));
            next.lastSeq = built[SequenceOffset];
            next.image.insert(next.image.end(), built.begin(), built.begin() + static_cast<std::ptrdiff_t>(n));
        }
        m_ = next;
    }

    void Close()
    {
        Call("close", Expected{}, [&] { core_.Close(); });
        port_.open = false;
        port_.input.clear();
        m_.file.reset();
        m_.path.clear();
        m_.image.clear();
    }

    // What TFileSender::StartTransfer does after logging the path, the
    // harness's port opening unless it was made to fail.
    void Begin(const std::string& path)
    {
        core_.Opening(path);
        Carry(core_.Opened(files_.Open(path), path));
        if (!port_.open) {
            if (port_.failOpen)
                throw TransferError(ErrorKind::PortOpen, "Unable to open com port (Error: 2)");
            port_.open = true;
        }
        Carry(core_.Connected());
    }

    // Carries out a step in TFileSender's order; the first part that fails
    // ends it, and a write that fails is not told to the core.
    void Carry(TransferStep step)
    {
        if (!step.logBefore.empty())
            view_.log.push_back(step.logBefore);
        if (step.error)
            throw *step.error;
        if (step.clearInput)
            port_.input.clear();
        if (!step.write.empty()) {
            if (port_.failWrite)
                throw TransferError(ErrorKind::PortWrite, "WriteFile function failed (Error: 5)");
            port_.writes.emplace_back(step.write.begin(), step.write.end());
            core_.Written();
        }
        if (!step.logAfter.empty())
            view_.log.push_back(step.logAfter);
        if (step.caption)
            view_.caption = *step.caption;
    }

    // Runs one operation and compares what it did with what it must do.
    std::vector<Bytes> Call(const std::string& what, const Expected& e, const std::function<void()>& op)
    {
        const std::size_t writes = port_.writes.size();
        const std::size_t lines = view_.log.size();
        const std::string caption = view_.caption;
        std::optional<ErrorKind> error;
        try {
            op();
        } catch (const TransferError& err) {
            error = err.kind();
        }
        const std::vector<Bytes> written(port_.writes.begin() + static_cast<std::ptrdiff_t>(writes),
                                         port_.writes.end());
        const std::vector<std::string> logged(view_.log.begin() + static_cast<std::ptrdiff_t>(lines),
                                              view_.log.end());
        std::string detail = what + "\n  wrote:";
        for (const Bytes& w : written)
            detail += " [" + Show(w) + "]";
        detail += "\n  must write:";
        for (const Bytes& w : e.writes)
            detail += " [" + Show(w) + "]";
        detail += "\n  logged:";
        for (const std::string& l : logged)
            detail += " |" + l;
        detail += "\n  must log:";
        for (const std::string& l : e.log)
            detail += " |" + l;
        detail += "\n  caption " + view_.caption + ", must be " + e.caption.value_or(caption);
        detail += "\n  error " + std::to_string(error ? static_cast<int>(*error) : -1) + ", must be " +
                  std::to_string(e.error ? static_cast<int>(*e.error) : -1);
        if (Verbose())
            std::fprintf(stderr, "%s\n", detail.c_str());
        REQUIRE(written == e.writes, detail);
        REQUIRE(logged == e.log, detail);
        REQUIRE(error == e.error, detail);
        REQUIRE(view_.caption == e.caption.value_or(caption), detail);
        return written;
    }

    // After every step: the sender's fields, the files it holds, and the
    // payloads so far against the file.
    void CheckState()
    {
        REQUIRE(core_.BytesSent == m_.sent, "BytesSent " + std::to_string(core_.BytesSent) + ", must be " +
                                                  std::to_string(m_.sent));
        REQUIRE(core_.BlockNo == m_.blockNo, "BlockNo " + std::to_string(core_.BlockNo));
        REQUIRE(core_.BlockBuffer == m_.buffer, "BlockBuffer " + Hex(core_.BlockBuffer.data(), BlockSize));
        REQUIRE((core_.SourceStream == nullptr) == (m_.file == nullptr), "file held: " + m_.path);
        if (m_.file)
            REQUIRE(core_.SourceStream->Path() == m_.path, "holds " + core_.SourceStream->Path());
        for (const auto& [path, entry] : files_.files)
            REQUIRE(entry->held == (entry == m_.file || HeldByOther(entry)), "held flag of " + path);
        if (m_.file) {
            REQUIRE(m_.file->held, "the transfer's file is not held");
            const std::size_t n = std::min(m_.image.size(), m_.stable);
            REQUIRE(std::equal(m_.image.begin(), m_.image.begin() + static_cast<std::ptrdiff_t>(n),
                               m_.file->data.begin()),
                    "the payloads sent are not a prefix of " + m_.path);
        }
    }

    FuzzedDataProvider& in_;
    // The port and the view, as the steps left them.
    struct {
        bool open = false;
        std::string input;  // bytes the device has sent, waiting to be read
        bool failOpen = false, failWrite = false;
        std::vector<Bytes> writes;
    } port_;
    struct {
        std::vector<std::string> log;
        std::string caption = "Sender";
    } view_;
    MemoryFiles files_;
    // Files other programs hold open, by path.
    std::map<std::string, std::pair<std::shared_ptr<Entry>, std::unique_ptr<ISourceFile>>> others_;
    Model m_;
    TransferCore core_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    Harness(in).Run();
    return 0;
}
