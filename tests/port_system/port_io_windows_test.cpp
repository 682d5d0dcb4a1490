// port_io's Windows file against a real COM port: under wine, a port whose
// other end is a pseudo-terminal that wine_ports.py plays. Its requests go
// over a second port (see there).
#include "comport/port_info.h"
#include "comport/port_io.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string PortFromEnvironment(const char* variable)
{
    const char* name = std::getenv(variable);
    return name != nullptr ? name : "";
}

// Opened as Qt SerialPort opens a port on Windows: overlapped, 115200 8N1,
// DTR and RTS off.
HANDLE OpenPort(const std::string& name, DWORD flags)
{
    const std::string path = port_system::SystemLocation(name);
    const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags,
                                   nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return h;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(h, &dcb);
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fOutX = dcb.fInX = FALSE;
    EXPECT_TRUE(::SetCommState(h, &dcb)) << "error " << ::GetLastError();
    COMMTIMEOUTS timeouts{};  // reads wait for all they ask; writes never time out
    ::SetCommTimeouts(h, &timeouts);
    return h;
}

// The requests to the pty's side, one line each, and its one-line answers.
class Device {
public:
    Device() : h_(OpenPort(PortFromEnvironment("SENDER_CONTROL_PORT"), 0)) {}
    ~Device()
    {
        if (h_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(h_);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool Open() const { return h_ != INVALID_HANDLE_VALUE; }
    void Ask(const std::string& request)
    {
        const std::string line = request + "\n";
        DWORD n = 0;
        ASSERT_TRUE(::WriteFile(h_, line.data(), static_cast<DWORD>(line.size()), &n, nullptr));
    }
    std::string Answer()
    {
        std::string answer;
        char c = 0;
        DWORD n = 0;
        while (::ReadFile(h_, &c, 1, &n, nullptr) && n == 1 && c != '\n')
            answer += c;
        return answer;
    }
    std::string Request(const std::string& request)
    {
        Ask(request);
        return Answer();
    }

private:
    HANDLE h_;
};

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

class PortSystemWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device_.Open()) << "no control port: run under wine_ports.py";
        port_ = OpenPort(PortFromEnvironment("SENDER_DATA_PORT"), FILE_FLAG_OVERLAPPED);
        ASSERT_NE(port_, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
        // Tied to a completion port as Qt ties it, which then raises the
        // error of any failed completion it is given, whoever's it was.
        completions_ = ::CreateIoCompletionPort(port_, nullptr, 1, 0);
        ASSERT_NE(completions_, nullptr) << "error " << ::GetLastError();
    }
    void TearDown() override
    {
        if (port_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(port_);
        if (completions_ != nullptr)
            ::CloseHandle(completions_);
    }
    // What of our writes reached the completion port, in Qt's place: none
    // should, neither a whole block nor a cancelled one.
    std::string Completions()
    {
        std::string seen;
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        while (::GetQueuedCompletionStatus(completions_, &bytes, &key, &overlapped, 0) || overlapped != nullptr) {
            seen += std::to_string(bytes) + " bytes, error " + std::to_string(overlapped ? ::GetLastError() : 0) + "; ";
            overlapped = nullptr;
        }
        return seen;
    }
    std::intptr_t Handle() const { return reinterpret_cast<std::intptr_t>(port_); }
    port_system::WriteResult Write(const std::vector<std::uint8_t>& bytes, int timeoutMs)
    {
        return port_system::WriteDirect(Handle(), bytes.data(), bytes.size(), timeoutMs, false);
    }

    Device device_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    HANDLE completions_ = nullptr;
};

// All of one test: the pty's side keeps its state from one request to the next.
TEST_F(PortSystemWindows, WritesTimesOutAndTellsTheLoss)
{
    const port_system::LineState fresh = port_system::CheckLine(Handle());
    EXPECT_TRUE(fresh.known);
    EXPECT_FALSE(fresh.lost);

    // A block arrives whole, as written.
    const std::vector<std::uint8_t> block = {0, 1, 2, 'N', 'R', 0x7f, 0x80, 0xff, 14, 15, 16, 17, 18, 19, 0xaa, 0x55};
    const port_system::WriteResult sent = Write(block, 2600);
    EXPECT_TRUE(sent.supported);
    EXPECT_EQ(sent.written, block.size());
    EXPECT_FALSE(sent.timedOut);
    EXPECT_EQ(sent.code, 0);
    EXPECT_EQ(device_.Request("read " + std::to_string(block.size())), Hex(block));
    EXPECT_EQ(Completions(), "");

    // The pty's side reads nothing now: a write far larger than its buffers
    // cannot finish, is cancelled at the time-out, and says how much went.
    const std::vector<std::uint8_t> flood(4 << 20, 'x');
    const port_system::WriteResult held = Write(flood, 300);
    EXPECT_TRUE(held.supported);
    EXPECT_TRUE(held.timedOut);
    EXPECT_EQ(held.code, 0);
    EXPECT_LT(held.written, flood.size());
    EXPECT_FALSE(held.abandoned) << "wine's cancel ends the write at once";
    EXPECT_EQ(Completions(), "") << "the cancelled write reached Qt's completion port";

    // Nothing of the cancelled rest trails behind the next write: the pty's
    // side counts what came before it. Of what the driver took, the purge
    // drops what had not gone: all but the 4095 bytes that the pty's far
    // side holds already, which a flush of our side does not reach.
    device_.Ask("count 21");
    const port_system::WriteResult after = Write({'!'}, 10000);
    EXPECT_EQ(after.written, 1u);
    EXPECT_FALSE(after.timedOut);
    EXPECT_EQ(after.code, 0);
    const std::size_t arrived = std::stoul(device_.Answer());
    EXPECT_LE(arrived, held.written);
    if (held.written > 4095) {
        EXPECT_LT(arrived, held.written) << "what the driver took of the cancelled write was not purged";
    }
    EXPECT_FALSE(port_system::CheckLine(Handle()).lost) << "a time-out is no loss";
    EXPECT_EQ(Completions(), "");

    // The other end goes: the line is lost, and a write fails at once. Wine's
    // codes for a hung-up pty are not a driver's (ClearCommError gives its
    // own, the write 21), so only their presence is checked.
    ASSERT_EQ(device_.Request("hangup"), "ok");
    const port_system::LineState gone = port_system::CheckLine(Handle());
    EXPECT_TRUE(gone.known);
    EXPECT_TRUE(gone.lost);
    EXPECT_NE(gone.code, 0);
    const port_system::WriteResult failed = Write(block, 2600);
    EXPECT_TRUE(failed.supported);
    EXPECT_FALSE(failed.timedOut);
    EXPECT_NE(failed.code, 0);
}

// Why an open failed, as the system tells. A second open of a port that is
// open without sharing is refused on Windows (code 5), but wine allows it,
// so Busy cannot be shown here.
TEST(PortSystemProbe, TellsWhyAPortDoesNotOpen)
{
    const struct {
        std::string name;
        port_system::ProbeResult result;
        int code;  // -1: any but 0
    } cases[] = {
        {"COM9", port_system::ProbeResult::CannotOpen, ERROR_FILE_NOT_FOUND},  // wine_ports.py leaves none
        {"NUL", port_system::ProbeResult::NotSerial, -1},
        // Free here, and alive (the data port's far side hangs up above).
        {PortFromEnvironment("SENDER_CONTROL_PORT"), port_system::ProbeResult::Opens, 0},
    };
    ASSERT_FALSE(cases[2].name.empty()) << "no control port: run under wine_ports.py";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const port_system::Probe probe = port_system::ProbeDevice(port_system::SystemLocation(c.name));
        EXPECT_EQ(probe.result, c.result);
        if (c.code < 0)
            EXPECT_NE(probe.code, 0);
        else
            EXPECT_EQ(probe.code, c.code);
    }
}

}  // namespace
