# Tests of the tools workflow.
