"""The program as someone who has just installed it: the project's own build on a fresh profile,
no central server named. The sign-in screen opens at once, a pasted configuration of the rig's
PBX goes "Online" without asking any server for approval, and the first call works. Then the
same build with the central-server simulator named on its command line: pairing is shown, a
pasted configuration still needs the server's approval, and a second launch hands its
--provision file to the running program."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import central, env, steps  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402
from zadi_e2e.peers import Peer  # noqa: E402


def main():
    b202 = Peer("p202", "202", "answer", "--tone", "440")
    app = Program(os.path.join(env.DIR, "fresh"), central=False)

    env.step("no central server: the sign-in screen, not pairing")
    app.find("heading", "Bem-vindo", timeout=20)
    env.check(not app.all("button", "Tenho os dados — configurar manualmente"),
              "the pairing screen's manual option is shown")
    app.screenshot("firstrun-sign-in")

    env.step("the pasted configuration of 201 goes Online without any approval")
    steps.paste_configuration(app, steps.account_text("201", "Recepção"))
    app.wait_text("Conta Recepção adicionada")
    app.find("tab", "Discador", timeout=20)
    app.find("label", "Online", timeout=20)
    env.check(not central.requests("/domain-allowed"), "a server was asked to approve the domain")

    env.step("the first call: 202 answers")
    b202.registered()
    env.wait_until(lambda: app.focused(app.find("text", "discador")), 10,
                   "the dialer has the keyboard")
    app.type("202")
    app.key("Return")
    b202.wait(event="call", state="confirmed", timeout=20)
    app.find("heading", "202", timeout=10)
    app.press("button", "Desligar")
    b202.wait(event="call", state="ended", timeout=15)
    app.find("tab", "Discador", timeout=15)
    app.quit()

    env.step("the simulator named at run time: pairing first, and pasting needs approval")
    paired = Program(os.path.join(env.DIR, "with-central"))
    paired.find("label", "Código ", contains=True, timeout=20)
    paired.screenshot("firstrun-pairing")
    paired.press("button", "Tenho os dados — configurar manualmente")
    paired.find("heading", "Bem-vindo")
    refused = json.dumps({"user": "203", "password": "secret203", "domain": env.DOMAIN,
                          "wss": "wss://nao-autorizado.test:8443"})
    steps.paste_configuration(paired, refused)
    paired.wait_text("Domínio não autorizado: nao-autorizado.test")
    steps.paste_configuration(paired, steps.account_text("203", "Loja"))
    paired.find("label", "Online", timeout=20)
    asked = [r["query"].get("host") for r in central.requests("/domain-allowed")]
    env.check(asked == ["nao-autorizado.test", "127.0.0.1"], f"domain checks at the server: {asked}")

    env.step("a second launch hands its --provision file to the running program")
    path = os.path.join(env.DIR, "204.json")
    with open(path, "w", encoding="utf-8") as f:
        f.write(steps.account_text("204", "Fundos"))
    second = subprocess.run([env.PROGRAM, "--profile", paired.profile, "--provision", path],
                            capture_output=True, text=True, timeout=30)
    env.check(second.returncode == 0, f"second launch: {second.returncode} {second.stderr}")
    paired.wait_text("Conta Fundos adicionada")
    with open(path, "w", encoding="utf-8") as f:
        f.write('{"nome": "sem conta"}')
    refused = subprocess.run([env.PROGRAM, "--profile", paired.profile, "--provision", path],
                             capture_output=True, text=True, timeout=30)
    env.check(refused.returncode == 1 and "Nenhuma conta válida" in refused.stderr,
              f"a file without accounts: {refused.returncode} {refused.stderr}")
    paired.quit()


env.run(main)
