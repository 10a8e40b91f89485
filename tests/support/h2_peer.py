#!/ usr / bin / python3
"""An HTTP/2 peer over TLS for one connection: it answers the first request
with a body of BYTES "h" bytes and no content-length, either ended properly
(END_STREAM) or, for "reset", half of it followed by RST_STREAM(NO_ERROR);
for
  "headers-only", with HEADERS that end the stream and no body at all; for
"trailers", with the whole body and then trailers that end the stream.

Usage: h2_peer.py PORT CERT KEY BYTES whole|reset|headers-only|trailers
It prints "ready" once it listens and exits after the connection ends.
"""
import socket
import ssl
import sys

import h2.config
import h2.connection
import h2.errors
import h2.events


def main():
    port, cert, key, size, mode = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(["h2"])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen()
    listener.settimeout(60)
    print("ready", flush=True)
    raw, _ = listener.accept()
    conn_socket = context.wrap_socket(raw, server_side=True)
    conn_socket.settimeout(30)
    conn = h2.connection.H2Connection(config=h2.config.H2Configuration(client_side=False))
    conn.initiate_connection()
    conn_socket.sendall(conn.data_to_send())
    body = b"h" * size
    sent = False
    while True:
        data = conn_socket.recv(65536)
        if not data:
            break
        for event in conn.receive_data(data):
            if isinstance(event, h2.events.RequestReceived) and not sent:
                sent = True
                stream = event.stream_id
                head = [(":status", "200"), ("content-type", "application/octet-stream")]
                if mode == "headers-only":
                    conn.send_headers(stream, head, end_stream=True)
                    conn_socket.sendall(conn.data_to_send())
                    continue
                conn.send_headers(stream, head)
                part = body if mode in ("whole", "trailers") else body[: size // 2]
                for at in range(0, len(part), 16384):
                    conn.send_data(stream, part[at:at + 16384], end_stream=(mode == "whole" and at + 16384 >= len(part)))
                if mode == "reset":
                    conn.reset_stream(stream, error_code=h2.errors.ErrorCodes.NO_ERROR)
                if mode == "trailers":
                    conn.send_headers(stream, [("x-checksum", "1")], end_stream=True)
        conn_socket.sendall(conn.data_to_send())
    conn_socket.close()


if __name__ == "__main__":
    main()
