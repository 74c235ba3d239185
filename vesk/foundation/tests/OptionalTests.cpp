/*
 * Pins down what pxo::optional and pxo::Error keep when results are made, copied, moved, assigned
 * and wrapped. A result holds a value, a failure or neither, and the error lives beside the value
 * rather than in its place, so a result can test true and still carry an old error. Making an
 * Error writes one trace line to the log, while passing a held one on writes none.
 */
#include "vesk/foundation/Log.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/optional.h"

#include <gtest/gtest.h>

namespace {

pxo::Error makeError(int code) {
    return pxo::Error(code, "ctx", "desc" + std::to_string(code));
}

} // namespace

TEST(Optional, DefaultMadeHoldsNeitherValueNorError) {
    pxo::optional<int> result;
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.has_error());
    try {
        (void)result.value();
        FAIL() << "value() must throw";
    } catch (const pxo::bad_optional_access& e) {
        EXPECT_STREQ(e.what(), "bad optional access");
    }
    pxo::Error made = result.error_or(3, "c", "d");
    EXPECT_EQ(made.code, 3);
    EXPECT_GE(made.callstack.size(), 1u);
    EXPECT_LE(made.callstack.size(), 128u);
}

// Every failure made leaves a trace, one line, where developers look: the log written to a file,
// or a terminal only while logging is on. Its user is told by whoever handles it, never on stdout.
TEST(Optional, AFailureMadeIsTracedInTheLogAndNotOnATerminal) {
    const auto traced = [] {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        (void)pxo::Error(3, "c\nFile: f Line: 1\n", "d");
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        return log;
    };
    // The context's inner newline becomes a space and its last one goes, so one failure stays one
    // line.
    const std::string trace = " [!] pxo::Error: 3 - c File: f Line: 1 - d\n";
    EXPECT_NE(traced().find(trace), std::string::npos);
    // With plain lines on, the trace is held back until enableLogging(). Both switches outlast the
    // test, so they are put back at the end.
    vesk::utils::log::usePlainLines(true);
    EXPECT_EQ(traced(), "");
    vesk::utils::log::enableLogging();
    EXPECT_NE(traced().find(trace), std::string::npos);
    vesk::utils::log::disableLogging();
    vesk::utils::log::usePlainLines(false);
}

TEST(Optional, FailedResultKeepsTheFirstErrorAndTracesNothingMore) {
    pxo::optional<int> failed(makeError(7));
    EXPECT_FALSE(failed);
    testing::internal::CaptureStderr();
    // The arguments serve only a result without an error; here the held one comes back, with the
    // call stack it already had.
    pxo::Error passed = failed.error_or(1, "other", "other");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(passed.code, 7);
    EXPECT_EQ(passed.context, "ctx");
    EXPECT_EQ(passed.description, "desc7");
    EXPECT_EQ(passed.callstack, failed.error().callstack);
}

TEST(Optional, SuccessfulStatusHoldsTrue) {
    vesk::status ok(true);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ok.value());
    EXPECT_FALSE(ok.has_error());
}

TEST(Optional, PlainValueOverFailureKeepsTheError) {
    pxo::optional<int> result(makeError(5));
    result = 42;
    EXPECT_TRUE(result);
    EXPECT_EQ(result.value(), 42);
    // 42 filled in the value but left the error, so error_or still gives code 5 and not the 0
    // passed in. Success is told by the bool, not by error_or.
    EXPECT_EQ(result.error_or(0, "", "").code, 5);
}

TEST(Optional, CopyAssigningSuccessClearsTheFailure) {
    pxo::optional<std::string> target(makeError(5));
    pxo::optional<std::string> source(std::string("x"));
    // Unlike assigning a plain value, this takes over the source's error state too; error() can
    // still be read and gives code 0.
    target = source;
    EXPECT_TRUE(target);
    EXPECT_FALSE(target.has_error());
    EXPECT_EQ(target.error().code, 0);
    EXPECT_EQ(target.value(), "x");
}

TEST(Optional, MovingAFailureLeavesTheSourceErrorIntact) {
    pxo::optional<std::string> source(makeError(9));
    pxo::optional<std::string> moved(std::move(source));
    pxo::optional<std::string> assigned;
    // Moves from the same source a second time, which works because moving a failure leaves its
    // error in place.
    assigned = std::move(source);
    for (const auto* r : {&source, &moved, &assigned}) {
        EXPECT_TRUE(r->has_error());
        EXPECT_EQ(r->error().code, 9);
        EXPECT_EQ(r->error().description, "desc9");
    }
}

// Whose fault a failure is travels with it through copies, assignments and wraps, so the place
// that shows it can tell the user in words.
TEST(Optional, AFailuresCauseAndWordsTravelWithIt) {
    pxo::Error full = makeError(104);
    EXPECT_EQ(full.cause, pxo::Cause::Program);
    full.because(pxo::Cause::Storage, "The disk is full.", "Free some space.");
    pxo::optional<int> failed(full);
    pxo::optional<int> assigned;
    assigned = failed;
    // causedBy carries over the inner error's cause and both texts, so the outer error 31 can be
    // shown in the same words.
    const pxo::Error wrapped = pxo::Error(31, "outer", "wraps").causedBy(assigned.error());
    for (const pxo::Error* error : {&failed.error(), &assigned.error(), &wrapped}) {
        EXPECT_TRUE(error->causedOutsideProgram());
        EXPECT_EQ(error->cause, pxo::Cause::Storage);
        EXPECT_EQ(error->happened, "The disk is full.");
        EXPECT_EQ(error->advice, "Free some space.");
    }
}

TEST(Optional, ValueOrBuildsTheFallbackOrCopiesTheValue) {
    pxo::optional<vesk::Path> none;
    EXPECT_EQ(none.value_or("/tmp/x").m_value, "/tmp/x");
    pxo::optional<vesk::Path> some(vesk::Path("/a"));
    EXPECT_EQ(some.value_or("/tmp/x").m_value, "/a");
    EXPECT_EQ(some.value().m_value, "/a");
}

TEST(Optional, ErrorMacroNamesFunctionFileAndLine) {
    pxo::Error e = PXO_ERROR(4, "boom");
    // TestBody is the method gtest generates from TEST, so it is the function the macro names.
    EXPECT_NE(e.context.find("TestBody"), std::string::npos);
    EXPECT_NE(e.context.find("\nFile: "), std::string::npos);
    EXPECT_NE(e.context.find(" Line: "), std::string::npos);
    EXPECT_EQ(e.context.back(), '\n');
}
