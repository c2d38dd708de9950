#!/usr/bin/python3
"""An independent reader of .wxk files, for tests: parses the file encoding, checks every chunk's
Merkle proof against the header's root, decrypts each chunk and writes the joined plaintext.
BLAKE3 comes from b3sum, XChaCha20-Poly1305 and X25519 from PyNaCl; nothing of the program is used.

Usage: read_wxk.py FILE OUTPUT [SIGNATURE]   (a gated file needs a recipient's signature text)
"""
import struct
import subprocess
import sys

from nacl.bindings import crypto_aead_xchacha20poly1305_ietf_decrypt as xchacha_open
from nacl.bindings import crypto_scalarmult, crypto_scalarmult_base


def blake3(data: bytes) -> bytes:
    out = subprocess.run(["b3sum", "--no-names", "-"], input=data, capture_output=True, check=True).stdout
    return bytes.fromhex(out.decode().strip())


class Reader:
    def __init__(self, data: bytes):
        self.data, self.at = data, 0

    def take(self, n: int) -> bytes:
        if self.at + n > len(self.data):
            raise ValueError("file ends early")
        piece = self.data[self.at:self.at + n]
        self.at += n
        return piece

    def u8(self): return self.take(1)[0]
    def u16(self): return struct.unpack("<H", self.take(2))[0]
    def u32(self): return struct.unpack("<I", self.take(4))[0]
    def u64(self): return struct.unpack("<Q", self.take(8))[0]
    def blob(self): return self.take(self.u64())
    def text(self): return self.blob().decode("utf-8")

    def optional(self, read):
        tag = self.u8()
        if tag not in (0, 1):
            raise ValueError("bad optional tag")
        return read() if tag else None

    def items(self, read):
        return [read() for _ in range(self.u64())]


def read_file(data: bytes):
    r = Reader(data)
    header = {"version": r.u16(), "mode": r.u32(), "id": r.text(), "nonce_prefix": r.take(20)}
    header["layers"] = r.items(lambda: (r.u64(), r.text()))
    variant = r.u32()
    if variant == 0:
        header["access"] = ("wallet", r.text())
    elif variant == 1:
        header["access"] = ("allowlist", r.items(r.text))
    elif variant == 2:
        header["access"] = ("any-wallet", r.optional(r.text))
    elif variant == 3:
        header["access"] = ("open", r.u32(), r.optional(lambda: r.take(32)))
    else:
        raise ValueError("bad access variant")
    header["root"] = r.take(32)
    header["chunk_count"] = r.u64()
    chunks = r.items(lambda: {"layer": r.u64(), "index": r.u64(), "seq": r.u64(), "ct": r.blob()})
    proofs = r.items(lambda: r.items(lambda: (r.take(32), r.u8() == 1)))
    key = r.optional(lambda: r.take(32))
    envelopes = r.items(lambda: (r.take(32), r.take(24), r.blob()))
    return header, chunks, proofs, key, envelopes


def key_from_signature(signature: str, envelopes) -> bytes:
    secret = blake3(b"DuziVozid/recipient/v1/" + signature.strip().encode())
    own_pub = crypto_scalarmult_base(secret)
    for eph_pub, nonce, ct in envelopes:
        shared = crypto_scalarmult(secret, eph_pub)
        kek = blake3(b"DuziVozid/kek/v1/" + shared + eph_pub + own_pub)
        try:
            return xchacha_open(ct, b"DuziVozid/envelope/v1", nonce, kek)
        except Exception:
            continue
    raise ValueError("no envelope opens with this signature")


def main():
    with open(sys.argv[1], "rb") as f:
        header, chunks, proofs, key, envelopes = read_file(f.read())
    if len(sys.argv) > 3:
        key = key_from_signature(sys.argv[3], envelopes)
    if key is None:
        raise ValueError("gated file: give a signature")
    plain = bytearray()
    for chunk in sorted(chunks, key=lambda c: c["seq"]):
        seq = chunk["seq"]
        node = blake3(struct.pack("<I", seq & 0xFFFFFFFF) + chunk["ct"])
        for sibling, sibling_is_right in proofs[seq]:
            node = blake3(node + sibling if sibling_is_right else sibling + node)
        if node != header["root"]:
            raise ValueError(f"chunk {seq}: proof does not reach the root")
        nonce = header["nonce_prefix"] + struct.pack(">I", seq & 0xFFFFFFFF)
        aad = b"DuziVozid-chk" + header["id"].encode() + b"/l" + str(chunk["layer"]).encode() + b"/i" + \
            str(chunk["index"]).encode()
        plain += xchacha_open(chunk["ct"], aad, nonce, key)
    with open(sys.argv[2], "wb") as f:
        f.write(plain)
    print(f"{len(chunks)} chunks, codec {header['layers'][0][1]}, {len(plain)} bytes")


if __name__ == "__main__":
    main()
