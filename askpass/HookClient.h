#pragma once

#include <string>

// The client side of the prompt protocol that both hook programs speak with the running
// program: one request (a kind byte, then the prompt), one reply (the answer), then the
// server closes the connection.
namespace askhook {

// The kinds of request.
constexpr char KindSecret = 'P'; // hidden text: passwords, pass phrases, anything unknown
constexpr char KindYesNo = 'Y';  // answered with "Y" or "N"
constexpr char KindText = 'T';   // visible text: user names

// How a prompt of git or ssh is best asked: a question offering "(yes/no" as a yes/no
// question, a request for a user name as plain text, everything else hidden, so that a
// prompt nobody foresaw never shows what is typed.
char kindOfPrompt(const std::string &prompt);

// The socket of the server named `connectionName`, found where the server puts it: a
// relative name lives in $TMPDIR (else /tmp).
std::string socketPath(const std::string &connectionName, const char *tmpDir);

enum class Outcome {
    Answered, // `answer` holds the reply
    NoServer, // nothing to ask: the variable is unset, nothing listens, or the name is too long
    NoAnswer, // the question was cancelled or withdrawn, or the program went away
};

// Asks the program named by LORVANE_HOOK_CONNECTION and waits for its answer.
Outcome ask(char kind, const std::string &prompt, std::string *answer);

// Ends this process when the program that started it (git or ssh) ends first, so that a
// question does not outlive the command that asked it.
void endWithParent();

// Writes all of `data` to `fd`; false on an error.
bool writeAll(int fd, const std::string &data);

// Overwrites a secret before its memory is released.
void wipe(std::string *secret);

}
