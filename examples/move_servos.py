#!/usr/bin/env python3
"""Moves servos to their goals through dbserver's block and waits until they
are there, with the dbserver package (pip install ./python, or the Debian
package dbserver).

    move_servos.py [--block-name NAME] [--rate DEG_PER_S] 0=30 1-2=-20 ...
"""
import argparse
import sys

import dbserver


def goal(text):
    index, equals, angle = text.partition("=")
    if not equals:
        raise argparse.ArgumentTypeError(f'"{text}" is no INDEX=ANGLE')
    try:
        return dbserver.parse_indices(index), dbserver.parse_number(angle)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def rate(text):
    try:
        return dbserver.parse_number(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--block-name", default=dbserver.DEFAULT_NAME)
    parser.add_argument("--rate", type=rate, default=90.0, help="degrees per second (default 90)")
    parser.add_argument("goals", nargs="+", type=goal, metavar="INDEX=ANGLE")
    options = parser.parse_args()

    try:
        with dbserver.Block(options.block_name) as block:
            moved = []
            for indices, angle in options.goals:
                for i in indices:
                    block.set_goal(i, angle, rate=options.rate)
                    block.activate(i)
                    moved.append(i)
            seconds = block.wait_until_reached(moved, tolerance=0.5, timeout=30)
            print(f"there after {seconds:.1f} s:", ", ".join(f"{i}={block.present(i):.1f}" for i in moved))
    except (OSError, ValueError, TimeoutError) as error:
        sys.exit(f"move_servos: {error}")


if __name__ == "__main__":
    main()
