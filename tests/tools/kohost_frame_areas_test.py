# SPDX-License-Identifier: MIT
"""A GIF frame disposed "restore to previous" gives back the area it covered, and only
that: --frame N of many small frames on a large screen shows each frame over what was
there before it, wherever on the screen (or partly off it) the frames lie."""
from PIL import Image

from kohost_frames_test import GREEN, RED, WHITE, filled, gif
from kohost_harness import KohostTest, main

RESTORE_PREVIOUS, KEEP = 3, 1


def restoring_frames(side, count):
    """A white screen, then COUNT 3 x 3 red squares along the rows, each restored to
    what was before it, the last one partly off the screen; then a green pixel kept."""
    frames = [(0, 0, side, side, filled(side, side, WHITE), KEEP, None)]
    per_row = side // 3
    for k in range(count):
        frames.append((k % per_row * 3, k // per_row * 3, 3, 3, filled(3, 3, RED),
                       RESTORE_PREVIOUS, None))
    frames.append((side - 2, side - 2, 3, 3, filled(3, 3, RED), RESTORE_PREVIOUS, None))
    frames.append((1, 1, 1, 1, [GREEN], KEEP, None))
    return frames


class RestoreToPrevious(KohostTest):
    def test_each_frame_shows_over_what_the_frames_before_left(self):
        side, count = 60, 300
        source = self.file("restoring.gif")
        with open(source, "wb") as f:
            f.write(gif(side, side, restoring_frames(side, count)))
        white, red, green = (255, 255, 255), (220, 20, 30), (10, 200, 40)
        per_row = side // 3
        # Frame numbers from 1: the white screen is frame 1, square k is frame k + 2.
        for k in (0, 1, 150, count - 1):
            with self.subTest(square=k):
                out = self.frame(source, k + 2)
                x, y = k % per_row * 3, k // per_row * 3
                self.assertEqual(out.getpixel((x + 1, y + 1)), red)
                # Every square before it was given back.
                for j in range(k):
                    self.assertEqual(out.getpixel((j % per_row * 3, j // per_row * 3)), white, j)
        off_edge = self.frame(source, count + 2)
        self.assertEqual(off_edge.getpixel((side - 1, side - 1)), red)
        self.assertEqual(off_edge.getpixel((side - 3, side - 3)), white)
        last = self.frame(source, count + 3)
        self.assertEqual(last.getpixel((1, 1)), green)
        self.assertEqual(last.getpixel((side - 1, side - 1)), white)
        self.assertEqual(set(last.getdata()), {white, green})

    def frame(self, source, frame):
        target = self.file(f"frame{frame}.png")
        self.convert(source, target, "--frame", str(frame), "--force")
        with Image.open(target) as image:
            return image.convert("RGB")


if __name__ == "__main__":
    main()
