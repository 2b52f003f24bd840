# Tests of the commit workflow.
