"""quelvint-explore as a user starts it: the address it prints and binds,
its warning for other addresses, a port in use, and the stop on SIGTERM."""

import socket

from conftest import Explorer


def test_binds_loopback_by_default_and_stops_on_sigterm():
    server = Explorer()
    assert server.url.startswith("http://127.0.0.1:")
    port = int(server.url.rsplit(":", 1)[1].strip("/"))
    assert port > 0  # --port 0 took a free port and says which
    with socket.create_connection(("127.0.0.1", port), timeout=5):
        pass
    status, reply = server.post("/api/evaluate", {"suspension": {}})
    assert status == 400 and "missing" in reply["error"]
    code, out, err = server.stop()
    assert code == 0, err
    assert "stopped" in out
    assert err == ""


def test_another_host_is_warned_of():
    # 192.0.2.1 is a documentation address, on no interface of this machine:
    # the warning comes before the bind, which then fails without a packet sent.
    import subprocess
    from conftest import EXPLORE

    done = subprocess.run([EXPLORE, "--host", "192.0.2.1", "--port", "0"], capture_output=True, text=True, timeout=20)
    assert "warning: listening on 192.0.2.1" in done.stderr
    assert "anyone who can reach it" in done.stderr
    assert done.returncode == 1
    assert "cannot listen on 192.0.2.1" in done.stderr


def test_a_port_in_use_is_an_error():
    import subprocess
    from conftest import EXPLORE

    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        done = subprocess.run([EXPLORE, "--port", str(port)], capture_output=True, text=True, timeout=20)
    assert done.returncode == 1
    assert f"cannot listen on 127.0.0.1 port {port}" in done.stderr


def test_unknown_option_is_refused():
    import subprocess
    from conftest import EXPLORE

    # A command line that is not understood: status 2 and the usage, as for
    # every program of the suite; nothing listens.
    for args in (["--prot", "80"], ["--port", "99999"], ["--port", "x"]):
        done = subprocess.run([EXPLORE, *args], capture_output=True, text=True, timeout=20)
        assert done.returncode == 2, args
        assert "usage: quelvint-explore" in done.stderr, args
    assert "--prot" in subprocess.run([EXPLORE, "--prot", "80"], capture_output=True, text=True, timeout=20).stderr


def test_a_stop_is_not_held_up_by_a_client_still_sending():
    import signal
    import threading
    import time

    for sig in (signal.SIGINT, signal.SIGTERM):
        server = Explorer()
        port = int(server.url.rsplit(":", 1)[1].strip("/"))
        done = threading.Event()

        def trickle():
            # A request one byte at a time, never finished.
            with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
                for byte in b"POST /api/sweep HTTP/1.1\r\nHost: 127.0.0.1\r\n" * 100:
                    if done.is_set():
                        return
                    try:
                        s.send(bytes([byte]))
                    except OSError:
                        return
                    time.sleep(0.05)

        sender = threading.Thread(target=trickle)
        sender.start()
        time.sleep(0.5)
        start = time.monotonic()
        server.proc.send_signal(sig)
        out, err = server.proc.communicate(timeout=20)
        took = time.monotonic() - start
        done.set()
        sender.join()
        assert server.proc.returncode == 0, err
        assert "stopped" in out
        assert took < 1.0, (sig, took)
