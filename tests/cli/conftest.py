"""The CLI tests' own helper modules, beside them, whose assertions pytest
shows in full: it rewrites only the modules named before they are
imported.  The fixtures and hooks are those of tests/conftest.py."""

import pytest

pytest.register_assert_rewrite("corpus", "examples", "install_support")
