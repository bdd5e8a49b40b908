"""Test server of the client suite's wire protocol.

A small, independent implementation of the server side, used by the client's tests on
loopback: connect handshake in the three encryption modes, message framing with zipped
bodies and the Blowfish body cipher, a command table over a small versioned store,
transfer connections that move packages of file bodies plain, zipped or as deltas, and
scriptable faults. It shares no code with the clients, so the two check each other.
"""
