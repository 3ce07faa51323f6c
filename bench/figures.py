"""What the benchmark scripts share: a figure judged as it is printed."""


def shown(value, digits):
    """`value` as it is printed with `digits` decimals. A target judges the figure shown, so
    that the verdict never contradicts it: "5.00x" is never "NOT met" against 5x, nor is
    "4.99x" met."""
    return float(f"{value:.{digits}f}")
