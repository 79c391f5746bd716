#!/usr/bin/env python3
"""Writes the reply files of the record tests, encoded here field by field
with struct (independently of the program's own record writers).

A reply file is one payload as the connection hands it to the response
factory: u32 command id, u32 request id, i32 status, two reserved u32, then
the command's payload. Run from this folder: python3 make_replies.py
"""
import struct
from datetime import datetime

EPOCH = datetime(1899, 12, 30)


def ole(y, mo, d, h=0, mi=0, s=0):
    delta = datetime(y, mo, d, h, mi, s) - EPOCH
    return delta.days + delta.seconds / 86400.0


def i32(v): return struct.pack('<i', v)
def u32(v): return struct.pack('<I', v)
def f64(v): return struct.pack('<d', v)
def text(s): return s.encode('cp1251') + b'\0'


def header(command, status=0, request=7):
    return u32(command) + u32(request) + i32(status) + u32(0) + u32(0)


def query_result(count, records, status=0):
    return header(8, status) + u32(count) + u32(len(records)) + records


def trade(id, account, reason, pl):
    return (i32(id) + f64(1.2345) + i32(2) + f64(ole(2009, 1, 5, 14, 3, 7)) + i32(1) + text(account) +
            f64(pl) + i32(3) + f64(1.2222) + i32(4) + f64(0.75) + f64(1.5) + text(reason) + f64(1.3) +
            f64(1.1) + f64(20) + f64(ole(2009, 2, 1)) + i32(9) + f64(1.25) + f64(1.26))


trades = trade(101, 'Счёт-7', 'stop <1> & "2"', -12.5) + trade(102, 'A2', '', 3.25)
files = {
    'trades_reply.bin': query_result(2, trades),
    # Three records announced, the bytes of one.
    'trades_short_reply.bin': query_result(3, trade(101, 'A', 'r', 1)),
    'trades_refused_reply.bin': query_result(0, b'', status=6),
    # Divisor 10000, 18-byte bars: open, close, high, low as u16, volume u16.
    'chart_reply.bin': header(9) + u32(0) + u32(0) + u32(10000) + u32(0) + u32(2) + u32(36) +
    f64(ole(2009, 1, 5, 14, 0)) + struct.pack('<5H', 12345, 12350, 12400, 12300, 77) +
    f64(ole(2009, 1, 5, 14, 1)) + struct.pack('<5H', 12350, 12360, 12370, 12340, 12),
    # One short tick (u8 id, date, u16 bid, u8 spread), one long (u32 bid, u16 spread).
    'rates_reply.bin': header(1) + bytes([1, 1]) +
    struct.pack('<Bd', 4, ole(2009, 1, 5, 14, 3, 7)) + struct.pack('<HB', 13000, 3) +
    struct.pack('<Bd', 5, ole(2009, 1, 5, 14, 3, 8)) + struct.pack('<IH', 1234567, 300),
}
for name, data in files.items():
    with open(name, 'wb') as f:
        f.write(data)
