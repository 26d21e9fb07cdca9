"""A phone without accounts asks the central server for a pairing code (again, after the server
first failed), shows it, and polls until support binds it to a configuration: the account
arrives, the main shell opens and the line registers on the rig."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import central, env  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402


def main():
    central.command({"cmd": "script", "path": "/pair/start", "status": 500, "json": {}})
    app = Program(os.path.join(env.DIR, "profile"))

    env.step("the server fails the first request: dashes, the reason, and a retry")
    app.find("alert", "Não consegui falar com o servidor. Verifique a internet e tente de novo.")
    app.find("label", "Sem código")
    app.press("button", "Tentar de novo")

    env.step("the code is shown; support binds it")
    shown = app.find("label", "Código ", contains=True, timeout=15)
    code = app.name(shown)[len("Código "):].replace(" ", "")
    env.check(re.fullmatch(r"\d{6}", code), f"code '{code}'")
    app.find("label", "Aguardando a configuração…")
    app.screenshot("pairing-code")
    text = json.dumps({"user": "201", "password": "secret201", "domain": env.DOMAIN,
                       "wss": env.WSS, "name": "Recepção"})
    bound = central.command({"cmd": "bind", "code": code, "token": "e2e-token",
                             "desired": {"provision_version": 1, "provisioning_text": text}})
    env.check(bound.get("ok"), f"bind: {bound}")

    env.step("the next poll delivers the account: the shell opens and the line registers")
    app.find("tab", "Discador", timeout=20)
    app.find("label", "Online", timeout=20)
    polls = central.requests("/pair/poll")
    env.check(polls, "no poll reached the server")
    app.quit()


env.run(main)
