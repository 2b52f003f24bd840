# Tests of the remote workflow.
