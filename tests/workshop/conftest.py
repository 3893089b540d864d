"""The build sheet's print test shares the browser's set-up of
tests/explore/, and its exit code 77 when everything was skipped."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "explore"))

from chromium import pytest_runtest_logreport, pytest_sessionfinish  # noqa: E402,F401 (the hooks)
