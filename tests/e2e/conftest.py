# The fixtures of the real-window tests, and the report a failure adds (harness.py).
from harness import *  # noqa: F401,F403
