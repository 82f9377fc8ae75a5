"""The CLI tests' fixtures and hooks, which they share with tests/faults:
those of shared_fixtures.py."""

from shared_fixtures import (  # noqa: F401  (registered by being named here)
    background, pytest_configure, pytest_runtest_makereport,
    pytest_runtest_setup, rivu, rivu_path, wrapped_env, write)
