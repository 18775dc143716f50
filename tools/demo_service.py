#!/usr/bin/env python3
"""A stand-in web-mail service on loopback, to try Briefwart out and to test it end to end.

It answers Briefwart's check requests ("<address>?action=notify2&user=U&pass=P") for a few demo
accounts with status replies whose counts grow over time, refuses a wrong user name or password with an
HTML error page (403), and serves at "/" a settings page with one enrolment link per demo account.
Every request is logged in one line: the time, the method, the request target exactly as sent (with the
demo password in it, as Briefwart sends it) and the result; a request over https adds the TLS version and
the port, "(TLSv1.3, port N)", and a handshake that fails (a client that does not trust the certificate)
is logged as "TLS handshake on port N failed: REASON".

    demo_service.py [--port N] [--any-port] [--period SECONDS] [--https] [--state FILE] [--log FILE]
    demo_service.py --fixed COUNT [--silent] [--port N] [--state FILE] [--log FILE] [--headers FILE]

--fixed answers every GET, whatever its path and query, with a status reply whose status element holds
the text COUNT as given: the end-to-end tests use it where only the program's side matters; --silent
takes every GET and never answers it, and --headers appends each request's header lines to a file. --https
serves the same over TLS on a second port, with a key and a self-signed certificate for 127.0.0.1 and
localhost made for this run (openssl), and adds an https demo account; a client trusts it with
SSL_CERT_FILE=<cert>. --state names a file written once the ports listen (written whole or not at all)
with the lines http=PORT, https=PORT, cert=PATH and page=URL. Only loopback is served.
"""
import argparse
import base64
import html
import http.server
import os
import re
import signal
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HOST = '127.0.0.1'
DEFAULT_PORT = 8025
LINK_PREFIX = 'vavurevadedoda://'
# Bounds for what clients send: the time a connection may stay silent, how many are served at once.
CLIENT_TIMEOUT_S = 10
MAX_CONNECTIONS = 16
MAX_LOGGED_TARGET = 2000


class Account:
    """A demo mailbox: count(t) = start + one new mail every `every` periods."""

    def __init__(self, user, password, start, every, secure=False):
        self.user, self.password, self.start, self.every, self.secure = user, password, start, every, secure

    def count(self, periods):
        return self.start + periods // self.every


# No "&", "#" or blank in the values: the check request carries them unescaped in its query.
ACCOUNTS = [
    Account('anna.muster', 'Sommer2026', 3, 1),
    Account('info@mueller-bau', 'Fenster7', 1, 3),
]
SECURE_ACCOUNT = Account('carla.berg', 'Herbst2026', 2, 2, secure=True)


def check_path(prefix):
    return prefix + '/notify.php'


# The check address of an account is http(s)://127.0.0.1:PORT<prefix>/notify.php. Linkwart removes every
# "/" from a link, so the Base64 payload must hold none: the first prefix that gives such a payload is
# taken ("", "/1", "/2", ...), and every one of them is served.
PREFIX = re.compile(r'^(/[0-9]{1,3})?/notify\.php$')


def payload(account, address):
    return base64.b64encode(f'{account.user}\t{account.password}\t{address}'.encode()).decode()


def enrolment(account, base):
    """The account's check address and its enrolment link."""
    for n in range(1000):
        address = base + check_path('/%d' % n if n else '')
        text = payload(account, address)
        if '/' not in text:
            return address, f'{LINK_PREFIX}{text}/'
    raise RuntimeError('no address without "/" in its payload')


def printable(text):
    """The text on one line: control characters shown as escapes, cut to a bound."""
    text = ''.join(c if c.isprintable() else repr(c)[1:-1] for c in text)
    return text if len(text) <= MAX_LOGGED_TARGET else text[:MAX_LOGGED_TARGET] + '...'


class Service:
    def __init__(self, args):
        self.args = args
        self.started = time.monotonic()
        self.log_lock = threading.Lock()
        self.log_file = open(args.log, 'a', encoding='utf-8') if args.log else sys.stdout
        self.headers_file = open(args.headers, 'a', encoding='utf-8') if args.headers else None
        self.accounts = list(ACCOUNTS) + ([SECURE_ACCOUNT] if args.https else [])
        self.bases = {}

    def periods(self):
        return int((time.monotonic() - self.started) // self.args.period)

    def log(self, line):
        with self.log_lock:
            self.log_file.write(time.strftime('%H:%M:%S ') + line + '\n')
            self.log_file.flush()

    def log_headers(self, headers):
        # Each request's header lines as received, its block ended by an empty line.
        if self.headers_file is None:
            return
        with self.log_lock:
            self.headers_file.write(''.join(f'{printable(k)}: {printable(v)}\n' for k, v in headers.items()) + '\n')
            self.headers_file.flush()

    def links(self):
        return [(a,) + enrolment(a, self.bases['https' if a.secure else 'http']) for a in self.accounts]

    def settings_page(self):
        rows = ''.join(
            f'<tr><td>{html.escape(a.user)}</td><td>{html.escape(address)}</td>'
            f'<td><a href="{html.escape(link)}">In Briefwart einrichten</a></td></tr>\n'
            for a, address, link in self.links())
        return ('<!DOCTYPE html>\n<html lang="de"><head><meta charset="utf-8">'
                '<title>Demo-Webmail: Einstellungen</title></head><body>\n'
                '<h1>Einstellungen: Benachrichtigung</h1>\n'
                '<p>Ein Klick auf einen Link übergibt das Konto an Briefwart (über Linkwart).</p>\n'
                '<table border="1"><tr><th>Benutzer</th><th>Adresse</th><th>Link</th></tr>\n'
                f'{rows}</table></body></html>\n')

    def answer(self, target, secure):
        """(status, content type, body, what the log says) for a GET of target."""
        path, _, query = target.partition('?')
        if self.args.fixed is not None:
            return 200, 'text/xml', status_reply(self.args.fixed), 'status ' + self.args.fixed
        if path == '/' and not query:
            return 200, 'text/html; charset=utf-8', self.settings_page(), 'settings page'
        if not PREFIX.match(path):
            return 404, 'text/html', error_page('404 Not Found'), 'no such page'
        # The query as Briefwart sends it: nothing escaped, so nothing is decoded here either.
        fields = dict(part.partition('=')[::2] for part in query.split('&'))
        if fields.get('action') != 'notify2':
            return 400, 'text/html', error_page('400 Bad Request'), 'not a check request'
        account = next((a for a in self.accounts if a.user == fields.get('user') and a.secure == secure), None)
        if account is None or fields.get('pass') != account.password:
            return 403, 'text/html', error_page('403 Forbidden: Anmeldung fehlgeschlagen'), 'wrong user or password'
        count = account.count(self.periods())
        return 200, 'text/xml', status_reply(count), 'status %d' % count


def status_reply(count):
    return f'<?xml version="1.0"?>\n<response><status>{count}</status></response>\n'


def error_page(title):
    return f'<!DOCTYPE html>\n<html><head><title>{title}</title></head><body><h1>{title}</h1></body></html>\n'


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'DemoWebmail/1.0'
    timeout = CLIENT_TIMEOUT_S
    secure = False

    def do_GET(self):
        if self.server.service.args.silent:
            # A server that takes the request and never answers: the client's own limits must end it.
            self.server.service.log(f'{self.command} {printable(self.path)} -> no answer')
            threading.Event().wait()
        status, kind, text, result = self.server.service.answer(self.path, self.secure)
        body = text.encode()
        # Logged before the answer goes out, so whoever has the answer finds its line in the log.
        self.server.service.log_headers(self.headers)
        self.server.service.log(f'{self.command} {printable(self.path)} -> {status} {result}{self.channel()}')
        self.send_response(status)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def channel(self):
        """What the log adds about the connection: nothing for plain http."""
        return ''

    def version_string(self):
        return self.server_version

    def log_request(self, code='-', size='-'):
        pass  # do_GET logs its own line, with the result

    def log_error(self, fmt, *args):
        # A kept connection that stays silent is closed after the time-out, as every round leaves one.
        if not fmt.startswith('Request timed out'):
            self.server.service.log('refused: ' + printable(fmt % args))


class SecureHandler(Handler):
    secure = True

    def setup(self):
        super().setup()  # sets the time-out, so the handshake is bounded as well
        self.handshake_failed = False
        try:
            self.connection.do_handshake()
        except OSError as error:
            # A client that does not trust the certificate ends the handshake with an alert: logged with
            # its reason, and the connection is closed without reading a request.
            self.handshake_failed = True
            reason = getattr(error, 'reason', None) or str(error)
            self.server.service.log(f'TLS handshake on port {self.server.port()} failed: {printable(reason)}')

    def handle(self):
        if not self.handshake_failed:
            super().handle()

    def channel(self):
        # The protocol the handshake agreed on and the port the request came in on.
        return f' ({self.connection.version()}, port {self.server.port()})'


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def __init__(self, port, handler, service, context=None):
        self.service = service
        self.context = context
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)
        super().__init__((HOST, port), handler)

    def port(self):
        return self.server_address[1]

    def get_request(self):
        sock, address = super().get_request()
        if self.context:
            # The handshake happens in the connection's own thread, under its time-out.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def verify_request(self, request, client_address):
        return self.slots.acquire(blocking=False)

    def process_request(self, request, client_address):
        try:
            super().process_request(request, client_address)
        except Exception:
            self.slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()

    def handle_error(self, request, client_address):
        self.service.log('connection ended: ' + printable(str(sys.exc_info()[1])))


def listen(port, handler, service, any_port, context=None):
    try:
        return Server(port, handler, service, context)
    except OSError as error:
        if not any_port or port == 0:
            sys.exit(f'demo service: cannot listen on {HOST}:{port}: {error.strerror}')
        return Server(0, handler, service, context)


def make_certificate(folder):
    """A key and a self-signed certificate for 127.0.0.1 and localhost, valid for two days."""
    key, cert = os.path.join(folder, 'key.pem'), os.path.join(folder, 'cert.pem')
    subprocess.run(['openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
                    '-nodes', '-days', '2', '-subj', '/CN=127.0.0.1', '-keyout', key, '-out', cert,
                    '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost'],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
    return key, cert


def write_state(path, lines):
    with open(path + '.tmp', 'w', encoding='utf-8') as f:
        f.write(''.join(line + '\n' for line in lines))
    os.replace(path + '.tmp', path)


def arguments():
    p = argparse.ArgumentParser(description='A stand-in web-mail service on loopback.')
    p.add_argument('--port', type=int, default=DEFAULT_PORT, help='port of the http service (0: any free port)')
    p.add_argument('--any-port', action='store_true', help='take a free port when --port is taken')
    p.add_argument('--period', type=float, default=30.0, help='seconds between two new mails (default 30)')
    p.add_argument('--https', action='store_true', help='serve https too, on a second port')
    p.add_argument('--fixed', metavar='COUNT', help='answer every GET with a status reply of COUNT')
    p.add_argument('--state', help='file to write the ports, the certificate and the page address into')
    p.add_argument('--log', help='append the request log to this file instead of printing it')
    p.add_argument('--silent', action='store_true', help='log every GET and never answer it')
    p.add_argument('--headers', help="append each request's header lines to this file")
    args = p.parse_args()
    if args.period <= 0:
        p.error('--period must be above 0')
    if not 0 <= args.port <= 65535:
        p.error('--port must be 0 to 65535')
    return args


def main():
    args = arguments()
    # Ended by a signal, the service still removes its key and certificate on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    service = Service(args)
    servers = [listen(args.port, Handler, service, args.any_port)]
    service.bases['http'] = 'http://%s:%d' % (HOST, servers[0].server_address[1])
    state = ['http=%d' % servers[0].server_address[1]]
    with tempfile.TemporaryDirectory(prefix='demo-service-') as folder:
        if args.https:
            key, cert = make_certificate(folder)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            servers.append(listen(0, SecureHandler, service, True, context))
            service.bases['https'] = 'https://%s:%d' % (HOST, servers[1].server_address[1])
            state += ['https=%d' % servers[1].server_address[1], 'cert=' + cert]
        page = service.bases['http'] + '/'
        state.append('page=' + page)
        for server in servers[1:]:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        if args.state:
            write_state(args.state, state)
        if args.fixed is None:
            secure = f'; https on port {servers[1].port()}, with a certificate made for this run' if args.https else ''
            service.log(f'settings page {page}, a new mail every {args.period:g} s{secure}; each request is logged '
                        'as sent, with the demo passwords in it')
        try:
            servers[0].serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == '__main__':
    main()
