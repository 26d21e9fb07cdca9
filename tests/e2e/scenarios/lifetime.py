"""The program as a citizen of the desktop. On a bare window manager (no status icons) it ends
on SIGTERM and when its window closes, its line unregistered first. With a panel that shows
status icons, its item is registered with its menu, closing the window only hides it (a
mailbox count and a missed call still reach it), "Abrir" brings the window back, the media
player on the session bus answers and ends a real call, and "Sair" ends it unregistered. The
login entry is written and removed from the account tab."""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import env, media_player, status_items, steps  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402
from zadi_e2e.peers import Peer  # noqa: E402

PY = "/usr/bin/python3"
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def bindings(ext):
    dump = subprocess.run(["kamcmd", "-s", "unix:" + os.path.join(env.DIR, "rig/run/kamailio_ctl"),
                           "ul.dump"], capture_output=True, text=True, check=False).stdout
    return dump.count(f"AoR: {ext}\n")


def registered(count):
    env.wait_until(lambda: bindings("201") == count, 15, f"{count} binding(s) of 201 at the registrar")


def ended(app, how):
    status = app.process.wait(20)
    env.check(status == 0, f"{how}: exit status {status}")
    registered(0)


def window_listed():
    return "Quorvix Zadi" in subprocess.run(["wmctrl", "-l"], capture_output=True, text=True,
                                            check=False).stdout


def publish_mailbox(fresh):
    subprocess.run(["sipp", "-sf", os.path.join(env.ROOT, "tests/interop/rig/scenarios/publish_mwi.xml"),
                    "-s", "201", "-au", "201", "-ap", "secret201", "-key", "domain", env.DOMAIN,
                    "-key", "waiting", "yes", "-key", "new", str(fresh), "-key", "old", "1",
                    "-key", "mailbox", "*97", "-i", "127.0.0.1", "-p", "5093", "-m", "1",
                    "-nostdin", "-timeout", "10", "127.0.0.1:5060"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def autostart_path():
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(config, "autostart", "com.quorvix.Zadi.desktop")


def main():
    profile = os.path.join(env.DIR, "profile")

    env.step("no status icons: SIGTERM ends the program with its line unregistered")
    app = Program(profile)
    steps.sign_in_by_paste(app, "201", "Recepção")
    registered(1)
    app.process.send_signal(signal.SIGTERM)
    ended(app, "SIGTERM")

    env.step("no status icons: closing the window ends it the same way")
    app = Program(profile)
    app.find("label", "Online", timeout=20)
    registered(1)
    subprocess.run(["wmctrl", "-c", "Quorvix Zadi"], check=False)
    ended(app, "closing the window")

    env.step("a panel with status icons: the item and its menu")
    items = os.path.join(env.DIR, "status-items.txt")
    host = env.started(subprocess.Popen([PY, os.path.join(HERE, "zadi_e2e/tray_host.py"), items],
                                        stdout=subprocess.PIPE, text=True))
    env.check(host.stdout.readline().strip() == "ready", "the panel owns its bus name")
    app = Program(profile, extra_env={"ZADI_COLOR_SCHEME": "dark"})
    app.find("label", "Online", timeout=20)
    item = env.wait_until(lambda: os.path.exists(items) and open(items).read().split(), 15,
                          "the status icon registered with the panel")
    service, path = item[0], item[1]
    menu_path, entries = status_items.menu(service, path)
    labels = [label for _, label, _ in entries]
    env.check(labels == ["Abrir", "Não perturbe", "Sair"], f"the menu: {labels}")
    tooltip = status_items.prop(service, path, "ToolTip")
    env.check("Online" in str(tooltip), f"the tooltip tells the status: {tooltip}")

    env.step("the mailbox count and the login entry on the account tab")
    publish_mailbox(2)
    mailbox = app.find("button", "Caixa postal", timeout=15)
    env.wait_until(lambda: mailbox.description == "2 mensagens novas", 15,
                   "the mailbox button tells 2 new messages")
    app.screenshot("lifetime-dialer-voicemail-dark")
    app.activate(app.find("tab", "Conta", timeout=10))
    # Below the fold: the keyboard focus brings it into view.
    login = env.wait_until(lambda: next(iter(app.all("check", "Iniciar com o sistema", showing=False)),
                                        None), 10, "the login switch in the tree")
    env.check(not app.checked(login), "not started at login by default")
    app.focus(login)
    app.press("check", "Iniciar com o sistema")
    env.wait_until(lambda: os.path.exists(autostart_path()), 10, "the login entry written")
    text = open(autostart_path(), encoding="utf-8").read()
    env.check(f"\nExec={os.path.realpath(env.PROGRAM)} --hidden\n" in text, f"its Exec line: {text}")
    app.screenshot("lifetime-account-switches-dark")
    app.press("check", "Iniciar com o sistema")
    env.wait_until(lambda: not os.path.exists(autostart_path()), 10, "the login entry removed")
    app.activate(app.find("tab", "Discador", timeout=10))

    env.step("closing the window hides it; an incoming call raises it, and goes missed")
    subprocess.run(["wmctrl", "-c", "Quorvix Zadi"], check=False)
    env.wait_until(lambda: not window_listed(), 10, "the window hidden")
    env.check(app.process.poll() is None, "the program keeps running")
    registered(1)
    caller = Peer("p203", "203", "call 201", "--hangup-ringing", "2")
    env.wait_until(window_listed, 20, "the window raised by the incoming call")
    history = app.find("tab", "Histórico", timeout=20)
    env.wait_until(lambda: history.description == "1 chamada perdida", 20,
                   "the history tab counts the missed call")
    caller.stop()
    app.screenshot("lifetime-missed-call-dark")

    env.step("hidden again, \"Abrir\" brings the window back; the history seen clears the count")
    subprocess.run(["wmctrl", "-c", "Quorvix Zadi"], check=False)
    env.wait_until(lambda: not window_listed(), 10, "the window hidden")
    status_items.click(service, menu_path, [i for i, label, _ in entries if label == "Abrir"][0])
    env.wait_until(window_listed, 10, "the window shown again")
    app.activate(app.find("tab", "Histórico", timeout=10))
    env.wait_until(lambda: app.find("tab", "Histórico").description == "", 10,
                   "the count gone once the history is seen")

    env.step("the headset's button over the media player answers and ends a real call")
    env.check(not media_player.present(), "no media player without a call")
    caller = Peer("p204", "204", "call 201")
    env.wait_until(media_player.present, 20, "the media player while the call rings")
    env.check(media_player.status() == "Paused", f"ringing: {media_player.status()}")
    media_player.call("PlayPause")
    caller.wait(event="call", state="confirmed", timeout=20)
    env.wait_until(lambda: media_player.status() == "Playing", 10, "the player playing the call")
    media_player.call("PlayPause")
    caller.wait(event="call", state="ended", timeout=20)
    env.wait_until(lambda: not media_player.present(), 10, "the media player gone with the call")
    caller.stop()

    env.step("\"Sair\" ends the program with its line unregistered")
    status_items.click(service, menu_path, [i for i, label, _ in entries if label == "Sair"][0])
    ended(app, "Sair")
    host.terminate()


env.run(main)
