// The system's code on an error, and in its message.
#include <gtest/gtest.h>

#include "sender/errors.h"

namespace {

struct CodeCase {
    const char* what;
    int code;
    const char* detail;
    const char* message;
};

TEST(TransferError, CarriesTheCodeItsMessageShows)
{
    const CodeCase cases[] = {
        {"Unable to open com port", 2, "", "Unable to open com port (Error: 2)"},
        {"WriteFile function failed", 1167, "", "WriteFile function failed (Error: 1167)"},  // Windows' codes run high
        {"SetCommState function failed", 25, ": standard input is not a serial line",
         "SetCommState function failed (Error: 25): standard input is not a serial line"},
        {"The com port x was lost", 0, "", "The com port x was lost"},  // no code, no parentheses
    };
    for (const CodeCase& c : cases) {
        const TransferError error = TransferError::WithCode(ErrorKind::PortOpen, c.what, c.code, c.detail);
        EXPECT_STREQ(error.what(), c.message);
        EXPECT_EQ(error.Code(), c.code) << c.message;
        EXPECT_EQ(error.kind(), ErrorKind::PortOpen) << c.message;
    }
    // A message written out carries no code of its own.
    EXPECT_EQ(TransferError(ErrorKind::PortWrite, "WriteFile function failed (Error: 5)").Code(), 0);
}

}  // namespace
