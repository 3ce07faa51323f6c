"""The graph on a scaled screen against the exported picture.

    scaled_graph.py SHOT.ppm GRAPH.ppm RATIO LEFT TOP

SHOT is a screenshot, GRAPH the exported 622 x 476 picture, (LEFT, TOP) roughly where the
graph's top-left corner lies in SHOT, in device pixels (the search looks 8 pixels around
LEFT and 80 below TOP). Passes when the graph on the screen is drawn at the screen's
resolution: scaled back down it matches the picture closely, and it is not the picture
enlarged.
"""
import sys

import numpy


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1
    assert fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit PPM"
    width, height = int(fields[1]), int(fields[2])
    return numpy.frombuffer(data, numpy.uint8, width * height * 3, position).reshape(height, width, 3).astype(numpy.int32)


def main():
    shot, graph = read_ppm(sys.argv[1]), read_ppm(sys.argv[2])
    ratio, left, top = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    height, width = graph.shape[0] * ratio, graph.shape[1] * ratio
    # A coarse search on the brightness of every fourth row of the picture, then the full
    # comparison at the best place only.
    rows = numpy.arange(0, graph.shape[0], 4)
    flat = graph.sum(axis=2)[rows]
    brightness = shot.sum(axis=2)
    places = []
    for dy in range(0, 81):
        for dx in range(-8, 9):
            y, x = top + dy, left + dx
            if y < 0 or x < 0 or y + height > shot.shape[0] or x + width > shot.shape[1]:
                continue
            sample = brightness[y + rows * ratio][:, x:x + width]
            sample = sample.reshape(len(rows), graph.shape[1], ratio)[:, :, 0]
            places.append((numpy.abs(sample - flat).mean(), x, y))
    if not places:
        sys.exit("FAIL: the graph does not fit in the screenshot")
    best = None
    for _, x, y in sorted(places)[:4]:
        region = shot[y:y + height, x:x + width]
        down = region.reshape(graph.shape[0], ratio, graph.shape[1], ratio, 3).mean(axis=(1, 3))
        error = numpy.abs(down - graph).mean()
        if best is None or error < best[0]:
            best = (error, x, y, down, region)
    error, x, y, down, region = best
    far = (numpy.abs(down - graph).sum(axis=2) > 3 * 160).mean()
    enlarged = numpy.kron(graph, numpy.ones((ratio, ratio, 1), numpy.int32))
    differing = int((region != enlarged).any(axis=2).sum())
    print(f"graph at {x}, {y}: mean difference {error:.2f}, far pixels {100 * far:.2f} %, "
          f"{differing} pixels not those of the enlarged picture")
    if error > 4 or far > 0.005:
        sys.exit("FAIL: scaled down, the graph on the screen is not the exported picture")
    if differing < 2000:
        sys.exit("FAIL: the graph on the screen is the exported picture enlarged")


main()
