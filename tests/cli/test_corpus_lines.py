"""The last lines and the lines from the K-th on, and the default of the
last 10 lines, of every input of the corpus (corpus.py), as regular
files, FIFOs, pipes and files read as pipes."""

from corpus import cases, check_case, corpus_files  # noqa: F401  (fixture)


@cases(["-n K", "-n +K"])
def test_agrees_with_definition(rivu_path, corpus_files, tmp_path, args,
                                option, k, names):
    check_case(corpus_files, tmp_path, args, option, k, names)
