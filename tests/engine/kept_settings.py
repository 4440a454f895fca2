"""What the engines a test script starts keep of the script's own
environment: the sanitizers' settings, Mesa's drawing in the calling thread
and its cache of compiled shaders, or the want of one."""
import os

KEPT = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "LP_NUM_THREADS", "MESA_SHADER_CACHE_DISABLE",
        "MESA_SHADER_CACHE_DIR")


def kept_settings(leave=()):
    """The settings of KEPT that this process has, but those named in leave."""
    return {k: os.environ[k] for k in KEPT if k in os.environ and k not in leave}
