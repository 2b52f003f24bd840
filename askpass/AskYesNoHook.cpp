// Lorvane--ask-yesno-hook: run by git (GIT_ASK_YESNO) with a yes/no question as its argument;
// asks it inside Lorvane's window. Ends with status 0 for "yes", 1 for "no" or no answer.
#include "askpass/HookClient.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    askhook::endWithParent();
    const std::string prompt = argc > 1 ? argv[1] : "";
    std::string answer;
    const askhook::Outcome outcome = askhook::ask(askhook::KindYesNo, prompt, &answer);
    if (outcome == askhook::Outcome::NoServer) {
        std::fputs("Lorvane--ask-yesno-hook: Lorvane cannot be reached to ask for an answer\n", stderr);
        return 2;
    }
    return outcome == askhook::Outcome::Answered && answer == "Y" ? 0 : 1;
}
