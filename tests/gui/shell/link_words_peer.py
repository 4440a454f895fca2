#!/usr/bin/python3
"""The stand-in daemon of tests/fixtures/rqv_peer.py, whose plate of two
zones ("zones*" simulations) names its zone variables after words of the
front end's message table: "uzv" is served as "activate3_" and "qzv" as
"menu", in the table of contents and in the variables' own records.

usage: link_words_peer.py SECONDS (as rqv_peer.py; prints "ready")
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures"))
import rqv_peer  # noqa: E402

RENAMED = {"activate3_": "uzv", "menu": "qzv"}


def packed_text(name):
    """A name as a record's text field holds it (256 ints)."""
    return rqv_peer.p_text(name)


def packed_field(name):
    """A name as the table of contents holds it (64 ints, blank padded)."""
    return b"".join(struct.pack(">i", c) for c in name.encode().ljust(64, b" ")[:64])


served = rqv_peer.zones_answer


def zones_answer(sim, kind, name):
    reply = served(sim, kind, RENAMED.get(name, name))
    if not isinstance(reply, bytes):
        return reply
    for new, old in RENAMED.items():
        reply = reply.replace(packed_text(old), packed_text(new)).replace(packed_field(old), packed_field(new))
    return reply


rqv_peer.zones_answer = zones_answer

if __name__ == "__main__":
    sys.exit(rqv_peer.main(sys.argv))
