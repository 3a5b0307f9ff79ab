"""Draws a recording of `dbclient record`: goal and present angle of each
servo over time, one panel per servo, with the samples whose alarm word was
not 0 marked. Needs matplotlib (Debian: python3-matplotlib).

    python3 -m dbserver.plot RECORDING [--indices LIST] -o PICTURE.png
"""
import argparse
import sys

from .numbers import parse_indices
from .recording import read_recording


def draw(recording, indices, output, title=None):
    import matplotlib
    matplotlib.use("Agg")  # no display needed
    import matplotlib.pyplot as pyplot

    figure, axes = pyplot.subplots(len(indices), 1, sharex=True, squeeze=False,
                                   figsize=(8, 1.2 + 1.6 * len(indices)))
    for axis, i in zip(axes[:, 0], indices):
        axis.plot(recording.t, recording.goal[i], color="tab:orange", linestyle="--", linewidth=1.2, label="goal")
        axis.plot(recording.t, recording.present[i], color="tab:blue", linewidth=1.4, label="present")
        alarmed = [(t, p) for t, p, a in zip(recording.t, recording.present[i], recording.alarm[i]) if a]
        if alarmed:
            axis.plot(*zip(*alarmed), "x", color="tab:red", markersize=4, label="alarm")
        axis.set_ylabel(f"servo {i}\ndegrees")
        axis.grid(True, alpha=0.3)
    axes[0, 0].legend(loc="upper right", fontsize="small", ncol=3)
    axes[-1, 0].set_xlabel("seconds")
    target = recording.target
    figure.suptitle(title or f"{target.get('file', '?')} ({target.get('series', '?')}), "
                             f"{recording.rate_hz:g} samples per second")
    figure.tight_layout()
    figure.savefig(output, dpi=100)
    pyplot.close(figure)


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m dbserver.plot",
                                     description="Draws goal and present angle of each servo of a recording.")
    parser.add_argument("recording", help="a file of dbclient record")
    parser.add_argument("--indices", help="the servos to draw, like 0-5,7 (default: all of the recording)")
    parser.add_argument("-o", "--output", required=True, help="the picture to write (.png, .svg, .pdf)")
    parser.add_argument("--title", help="the picture's title (default: the robot and the rate)")
    options = parser.parse_args(argv)
    try:
        recording = read_recording(options.recording)
        indices = parse_indices(options.indices) if options.indices else recording.indices
        missing = [i for i in indices if i not in recording.indices]
        if missing:
            raise ValueError(f"the recording holds no servo {', '.join(map(str, missing))}")
        try:
            import matplotlib  # noqa: F401
        except ImportError:
            raise RuntimeError("drawing needs matplotlib (Debian: python3-matplotlib)") from None
        draw(recording, indices, options.output, options.title)
    except (OSError, ValueError, RuntimeError) as error:
        print(f"dbserver.plot: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
