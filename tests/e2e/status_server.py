# A web-mail stand-in on loopback: answers every GET with a status reply of the given count and
# appends the request's path to a log. With the count "silent" it logs the first request and never
# answers it. Usage: status_server.py LOG PORTFILE [COUNT]
import http.server
import os
import sys
import threading

log_path, port_path = sys.argv[1], sys.argv[2]
count = sys.argv[3] if len(sys.argv) > 3 else "1"


class Status(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if count == "silent":
            with open(log_path, "a") as log:
                log.write(self.path + "\n")
            threading.Event().wait()
        body = ("<response><status>%s</status></response>" % count).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        with open(log_path, "a") as log:
            log.write(self.path + "\n")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Status)
with open(port_path + ".tmp", "w") as port:
    port.write(str(server.server_address[1]))
# The port file appears whole or not at all.
os.rename(port_path + ".tmp", port_path)
server.serve_forever()
