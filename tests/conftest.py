"""What the suites in tests/cli and tests/faults share: the helper
modules in tests/support, which pytest.ini puts on the path, and the
fixtures and hooks of shared_fixtures, registered here for both."""

import pytest

# The helper modules assert too: pytest shows what their assertions
# compared only in modules that it rewrites, which must be named before
# they are imported (a plugin named below is rewritten as it is loaded).
pytest.register_assert_rewrite("follow_support", "harness", "target")

pytest_plugins = ["shared_fixtures"]
