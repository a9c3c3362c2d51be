% Octave's fminsearch as your own optimiser: a campaign over F1 and F4 at
% n = 10, each run a logged problem, its records written to `records`.
% Each run starts from a point fixed by its repetition, so a rerun makes the
% same records byte for byte.
function held = campaign_fminsearch(records)
  c = tolvex('campaign', 'name', 'fminsearch', 'objectives', 'F1,F4', 'dimensions', 10, ...
             'repetitions', 2, 'budget', '200xn', 'seed', 7, 'records', records);
  [p, run] = tolvex('next', c);
  while ~isempty(p)
    n = run.dimension;
    x = run.lower + (run.upper - run.lower) * mod((1:n)' * 0.618034 + run.repetition * 0.3, 1);
    [~, ~, done] = tolvex('progress', p);
    while ~done
      x = fminsearch(@(v) tolvex('evaluate', p, v), x, optimset('MaxFunEvals', run.budget, 'Display', 'off'));
      [~, ~, done] = tolvex('progress', p);
    end
    tolvex('complete', c, p);
    [p, run] = tolvex('next', c);
  end
  held = tolvex('finish', c);
end
