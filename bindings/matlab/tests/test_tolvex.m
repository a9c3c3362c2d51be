% The MEX function's behaviour in octave-cli: results, the list, the optimum,
% and bad input refused with a clear message (never a crash).
function test_tolvex()
  % One point per column; the results are a row.
  X = [zeros(10, 1), ones(10, 1), (1:10)'];
  y = tolvex('F4', X);
  assert(isequal(size(y), [1, 3]));
  for k = 1:3
    assert(isequal(tolvex('F4', X(:, k)), y(k)));  % a batch is its single calls
  end
  assert(isequal(tolvex('Shifted_Rastrigin', X), y));  % by exported name too

  s = tolvex('list');
  assert(numel(s) == 19);
  assert(strcmp(s(4).label, 'F4') && strcmp(s(4).name, 'Shifted_Rastrigin'));
  assert(isequal(s(4).domain, [-5, 5]) && s(1).bias == -450);

  % At the optimum each biased objective takes its bias exactly.
  for k = 1:6
    [x, f] = tolvex('optimum', s(k).label, 10);
    assert(isequal(size(x), [10, 1]));
    assert(f == s(k).bias, sprintf('%s: %.17g', s(k).label, f));
    assert(tolvex(s(k).label, x) == f);
  end

  bad = {
    {'F4', complex(X)},        'must be a real, full double matrix (not complex double)'
    {'F4', sparse(X)},         'must be a real, full double matrix (not sparse double)'
    {'F4', int32(X)},          'not int32'
    {'F4', 'text'},            'not char'
    {'F4', []},                'X is empty'
    {'F4', zeros(10, 0)},      'X is empty'
    {'F4', [1; NaN]},          'X(2, 1) is NaN'
    {'F4', zeros(1001, 1)},    'F4 takes points of 1 to 1000 coordinates (the rows of X), not 1001'
    {'F4', zeros(2, 2, 2)},    'X is n-by-m, one point per column'
    {'F99', X},                'unknown objective ''F99'''
    {['F1' char(0) 'junk'], X}, 'the first argument holds a NUL character'
    {['F' char(255)], X},      'unknown objective ''F\xFF'''
    {'F1,F4', X},              'unknown objective ''F1,F4'' (F1..F19 or an exported name)'
    {3, X},                    'the first argument is a text'
    {'optimum', 'F4', 0},      'F4 takes n from 1 to 1000'
    {'optimum', 'F4', 2.5},    'F4 takes n from 1 to 1000'
    {'optimum', 'F4', [2 3]},  'F4 takes n from 1 to 1000'
    {'list', 1},               'takes no other argument'
    {'F4'},                    'takes an objective and n-by-m points'
    {'next', 3},               'not an open campaign'
    {'evaluate', 1.5, X},      'not an open problem'
    {'campaign', 'objectives', 'F1'}, 'needs the algorithm''s name'
    {'campaign', 'name', 'x', 'dimensions', 2.7}, 'a dimension is a whole number from 1 to 1000, not ''2.7'''
    {'campaign', 'name', 'x', 'colour', 1}, 'no setting ''colour'''
  };
  for k = 1:rows(bad)
    try
      tolvex(bad{k, 1}{:});
      error('test:missed', 'case %d was not refused', k);
    catch err
      assert(strcmp(err.identifier, 'tolvex:input'), sprintf('case %d: %s (%s)', k, err.message, err.identifier));
      assert(~isempty(strfind(err.message, bad{k, 2})), sprintf('case %d: %s', k, err.message));
    end
  end
  printf('test_tolvex: every case passed\n');
end
