# Tests of the prompts of git and ssh: the server with the real hook programs, and the
# prompts asked inside the window against real HTTP and SSH remotes on 127.0.0.1.
lorvane_add_test(NAME tst_AskPassServer SOURCES tst_AskPassServer.cpp LIBS lorvane_app lorvane_askhook TIMEOUT 300)
add_dependencies(tst_AskPassServer Lorvane--ask-pass-hook Lorvane--ask-yesno-hook)
lorvane_add_test(NAME tst_CredentialPrompts SOURCES tst_CredentialPrompts.cpp LIBS lorvane_app TIMEOUT 600)
add_dependencies(tst_CredentialPrompts Lorvane--ask-pass-hook Lorvane--ask-yesno-hook)
