"""The CLI tests' fixtures and hooks, which they share with tests/faults:
those of shared_fixtures.py."""

import pytest

# The helper modules assert too: pytest shows what their assertions
# compared only in modules that it rewrites, which must be named before
# they are imported.
pytest.register_assert_rewrite("examples", "follow_support", "harness",
                               "install_support", "shared_fixtures")

from shared_fixtures import (  # noqa: E402,F401  (registered by being named here)
    background, pytest_configure, pytest_runtest_makereport,
    pytest_runtest_setup, rivu, rivu_path, wrapped_env, write)
