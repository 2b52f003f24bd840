// Lorvane--ask-pass-hook: run by git (GIT_ASKPASS) and ssh (SSH_ASKPASS) with a prompt as its
// argument; asks the user inside Lorvane's window and prints the answer for them. A host-key
// question is asked as yes/no and answered "yes" or "no". The answer goes to standard output
// and nowhere else; without one the hook ends with a non-zero status, so git or ssh stops.
#include "askpass/HookClient.h"

#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char **argv)
{
    askhook::endWithParent();
    const std::string prompt = argc > 1 ? argv[1] : "Password: ";
    const char kind = askhook::kindOfPrompt(prompt);
    std::string answer;
    switch (askhook::ask(kind, prompt, &answer)) {
    case askhook::Outcome::NoServer:
        std::fputs("Lorvane--ask-pass-hook: Lorvane cannot be reached to ask for an answer\n", stderr);
        return 2;
    case askhook::Outcome::NoAnswer:
        std::fputs("Lorvane--ask-pass-hook: the question was not answered\n", stderr);
        return 1;
    case askhook::Outcome::Answered:
        break;
    }
    if (kind == askhook::KindYesNo) {
        const bool yes = answer == "Y";
        askhook::wipe(&answer);
        answer = yes ? "yes" : "no";
    }
    answer += '\n';
    const bool written = askhook::writeAll(STDOUT_FILENO, answer);
    askhook::wipe(&answer);
    return written ? 0 : 1;
}
