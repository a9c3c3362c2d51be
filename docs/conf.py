# The tolvex manual: Markdown pages (MyST) built by Sphinx into HTML.
#   sphinx-build -W -b html docs build/docs
project = "tolvex"
author = "the tolvex developers"
extensions = ["myst_parser"]
source_suffix = {".md": "markdown"}
root_doc = "index"
exclude_patterns = ["_build"]
# Links to sections of other pages ([text](page.md#a-heading)).
myst_heading_anchors = 3
html_theme = "sphinx_rtd_theme"
html_static_path = []
# Fixed dates and no source links: the same HTML from the same text.
html_last_updated_fmt = None
html_show_sourcelink = False
html_copy_source = False
