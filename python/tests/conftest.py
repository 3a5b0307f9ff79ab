import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from simulated_robot import robot, shm_name  # noqa: E402,F401  (fixtures)
