"""Helpers of the end-to-end scenarios: the program driven through its accessibility tree
(app), the far ends on the SIP rig (peers), the private sound server (sound) and the
central-server simulator (central)."""
