"""Noise_XX_25519_ChaChaPoly_SHA256 between our layer (driven through the
noise_peer executable) and the independent implementation of the
dissononce package, in both directions, followed by transport messages.

Usage: /usr/bin/python3 noise_interop.py PATH_TO_NOISE_PEER
Exits non-zero on any mismatch, including a missing dissononce package.
"""

import os
import subprocess
import sys

from dissononce.cipher.chachapoly import ChaChaPolyCipher
from dissononce.dh.x25519.x25519 import X25519DH
from dissononce.hash.sha256 import SHA256Hash
from dissononce.processing.handshakepatterns.interactive.XX import XXHandshakePattern
from dissononce.processing.impl.cipherstate import CipherState
from dissononce.processing.impl.handshakestate import HandshakeState
from dissononce.processing.impl.symmetricstate import SymmetricState

PROLOGUE = b"interop-label-of-28-chars...\x00" + os.urandom(16) + bytes(16)
assert len(PROLOGUE) == 61
HELLO_PAYLOAD = bytes(202)


class Peer:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, *words):
        self.proc.stdin.write(" ".join(words) + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        status, _, rest = answer.partition(" ")
        return status == "ok", (b"" if rest == "-" else bytes.fromhex(rest)) if status == "ok" else rest

    def must(self, *words):
        ok, value = self.ask(*words)
        if not ok:
            raise AssertionError("peer refused %s: %s" % (words[0], value))
        return value

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)


def hx(data):
    return data.hex() if data else "-"


def python_state(initiator):
    dh = X25519DH()
    state = HandshakeState(SymmetricState(CipherState(ChaChaPolyCipher()), SHA256Hash()), dh)
    keypair = dh.generate_keypair()
    state.initialize(XXHandshakePattern(), initiator, PROLOGUE, s=keypair)
    assert state.protocol_name == "Noise_XX_25519_ChaChaPoly_SHA256", state.protocol_name
    return state, keypair


def check(cond, what):
    if not cond:
        raise AssertionError(what)
    print("  ok:", what)


def exchange_transport(peer, our_send, our_receive):
    """our_send/our_receive are the Python side's cipher states."""
    for n, size in enumerate([0, 1, 1153, 64]):
        plain = os.urandom(size)
        sealed = our_send.encrypt_with_ad(b"", plain)
        check(peer.must("open", str(n), hx(sealed)) == plain, "C++ opens Python message %d (%d bytes)" % (n, size))
    for n, size in [(0, 5), (1, 1153), (7, 33)]:
        plain = os.urandom(size)
        sealed = peer.must("seal", str(n), hx(plain))
        our_receive.set_nonce(n)
        check(our_receive.decrypt_with_ad(b"", sealed) == plain, "Python opens C++ message nonce %d" % n)
    # A message under the wrong nonce does not open.
    sealed = our_send.encrypt_with_ad(b"", b"xyz")
    ok, _ = peer.ask("open", "99", hx(sealed))
    check(not ok, "wrong nonce refused")


def python_initiator(path):
    print("Python initiator, C++ responder")
    peer = Peer(path)
    peer.must("init", "responder", PROLOGUE.hex())
    ours, keypair = python_state(True)
    cert_r, cert_i = os.urandom(96), os.urandom(96)

    m1 = bytearray()
    ours.write_message(HELLO_PAYLOAD, m1)
    check(len(m1) == 234, "message 1 is 234 bytes")
    check(peer.must("read", hx(bytes(m1))) == HELLO_PAYLOAD, "C++ reads message 1")

    m2 = peer.must("write", hx(cert_r))
    check(len(m2) == 192, "message 2 is 192 bytes")
    payload = bytearray()
    ours.read_message(m2, payload)
    check(bytes(payload) == cert_r, "Python reads message 2's certificate")
    check(ours.rs.data == peer.must("static"), "Python holds C++'s static key")

    m3 = bytearray()
    cipher_pair = ours.write_message(cert_i, m3)
    check(len(m3) == 160, "message 3 is 160 bytes")
    check(peer.must("read", hx(bytes(m3))) == cert_i, "C++ reads message 3's certificate")
    check(peer.must("remote_static") == keypair.public.data, "C++ holds Python's static key")
    check(peer.must("hash") == ours.symmetricstate.get_handshake_hash(), "handshake hashes agree")
    peer.must("split")
    c1, c2 = cipher_pair
    exchange_transport(peer, c1, c2)
    peer.close()


def python_responder(path):
    print("C++ initiator, Python responder")
    peer = Peer(path)
    peer.must("init", "initiator", PROLOGUE.hex())
    ours, keypair = python_state(False)
    cert_r, cert_i = os.urandom(96), os.urandom(96)

    m1 = peer.must("write", hx(HELLO_PAYLOAD))
    check(len(m1) == 234, "message 1 is 234 bytes")
    payload = bytearray()
    ours.read_message(m1, payload)
    check(bytes(payload) == HELLO_PAYLOAD, "Python reads message 1")

    m2 = bytearray()
    ours.write_message(cert_r, m2)
    check(len(m2) == 192, "message 2 is 192 bytes")
    # A tampered copy is refused and the C++ side's state stays as it was.
    tampered = bytearray(m2)
    tampered[100] ^= 0x01
    ok, _ = peer.ask("read", hx(bytes(tampered)))
    check(not ok, "C++ refuses a tampered message 2")
    check(peer.must("read", hx(bytes(m2))) == cert_r, "C++ then reads the genuine message 2")
    check(peer.must("remote_static") == keypair.public.data, "C++ holds Python's static key")

    m3 = peer.must("write", hx(cert_i))
    check(len(m3) == 160, "message 3 is 160 bytes")
    payload = bytearray()
    cipher_pair = ours.read_message(m3, payload)
    check(bytes(payload) == cert_i, "Python reads message 3's certificate")
    check(ours.rs.data == peer.must("static"), "Python holds C++'s static key")
    check(peer.must("hash") == ours.symmetricstate.get_handshake_hash(), "handshake hashes agree")
    peer.must("split")
    c1, c2 = cipher_pair
    # The responder sends with the second cipher and receives with the first.
    exchange_transport(peer, c2, c1)
    peer.close()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    python_initiator(sys.argv[1])
    python_responder(sys.argv[1])
    print("interop: both directions completed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
