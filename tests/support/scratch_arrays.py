"""Arrays kept from one picture to the next in a checker script: a fresh
array of a few megabytes is pages the kernel hands out and takes back each
time, which costs many times what counting or comparing pixels does."""
import numpy as np

_KEPT = {}


def scratch(name, shape, dtype=np.uint8):
    """An array of the shape (a length or a tuple) and type, its contents
    undefined: the one kept under name, grown when it is too small."""
    n = int(np.prod(shape))
    a = _KEPT.get(name)
    if a is None or a.size < n or a.dtype != np.dtype(dtype):
        a = _KEPT[name] = np.empty(n, dtype)
    return a[:n].reshape(shape)
