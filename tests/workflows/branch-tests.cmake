# Tests of the branch workflow.
